// Medical reports: the report dialog comes with the reports screen; until then writing a
// report opens nothing.
#include "clinic/ui/report/reports.h"

QCoro::Task<void> newMedicalReport(QWidget*, Clinic&, Row) {
    co_return;
}

// Medical reports: writing one for a patient opens the report dialog and prints what it
// saved.
#include "clinic/ui/report/reports.h"

#include "clinic/ui/report/report_dialog.h"

QCoro::Task<void> newMedicalReport(QWidget* context, Clinic& clinic, Row patient) {
    const QString noVisit;
    co_await writeMedicalReport(context, clinic, patient, noVisit);
}

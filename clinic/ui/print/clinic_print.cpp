#include "clinic/ui/print/clinic_print.h"

#include "clinic/core/repo/clinic.h"

QCoro::Task<void> printInvoice(QWidget*, Clinic&, QString) {
    co_return;
}
QCoro::Task<void> printPrescription(QWidget*, Clinic&, QString) {
    co_return;
}

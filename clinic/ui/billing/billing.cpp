#include "clinic/ui/billing/billing.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"

#include <QVBoxLayout>

BillingScreen::BillingScreen(Clinic& clinic, QWidget* parent) : QWidget(parent), m_clinic(clinic) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(QStringLiteral("الصندوق والفواتير")));
}

QCoro::Task<void> chargeDialog(QWidget*, Clinic&, Row, QString, QString) {
    co_return;
}
QCoro::Task<void> patientPayment(QWidget*, Clinic&, Row) {
    co_return;
}
QCoro::Task<void> showInvoice(QWidget*, Clinic&, QString) {
    co_return;
}

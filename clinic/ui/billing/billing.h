// Billing: the day's cash box, the charge dialog, taking a payment and viewing an invoice.
#pragma once

#include "desk/core/util/values.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

class Clinic;

// The page of "الصندوق والفواتير": the cash box of one day and its invoices.
class BillingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BillingScreen)

public:
    explicit BillingScreen(Clinic& clinic, QWidget* parent = nullptr);

private:
    Clinic& m_clinic;
};

// Writes an invoice for `patient`, tied to an appointment and a visit when given; completes
// when the dialog closes.
QCoro::Task<void> chargeDialog(QWidget* context, Clinic& clinic, Row patient, QString apptId = {},
                               QString visitId = {});
// Takes a payment from `patient`.
QCoro::Task<void> patientPayment(QWidget* context, Clinic& clinic, Row patient);
// Shows one invoice with its lines; does nothing when it no longer exists.
QCoro::Task<void> showInvoice(QWidget* context, Clinic& clinic, QString invoiceId);

// The money dialogs several screens use: the charge dialog, a payment and one invoice.
#pragma once

#include "desk/core/util/values.h"

#include <QString>

#include <QCoroTask>
#include <memory>

class Clinic;
class QWidget;

// Writes an invoice for `patient`, tied to an appointment and a visit when given; completes
// when the dialog closes.
QCoro::Task<void> chargeDialog(QWidget* context, Clinic& clinic, Row patient, QString apptId = {},
                               QString visitId = {});
// Takes a payment from `patient`.
QCoro::Task<void> patientPayment(QWidget* context, Clinic& clinic, Row patient);
// Shows one invoice with its lines; does nothing when it no longer exists.
QCoro::Task<void> showInvoice(QWidget* context, Clinic& clinic, QString invoiceId);
// A row of choice chips, one per payment method of the account; `cash` (else the first)
// chosen at first, and `chosen` when it names one. Answers the row and, through `chosen`,
// the code picked.
[[nodiscard]] QWidget* methodChips(const Clinic& clinic, std::shared_ptr<QString> chosen);
// What follows an invoice written outside the charge dialog (the dental plan's billing): it
// is printed when the print settings ask for it, without waiting; a failure to print leaves
// it as saved.
void invoiceIssued(QWidget* origin, Clinic& clinic, const QString& invoiceId);

// The money dialogs several screens use: the charge dialog, a payment and one invoice.
#pragma once

#include "desk/core/util/values.h"

#include <QString>

#include <QCoroTask>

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

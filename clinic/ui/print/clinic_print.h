// Printing the clinic's documents through the print framework, and saving them as PDF.
#pragma once

#include <QString>

#include <QCoroTask>

class Clinic;
class QWidget;

// Prints the invoice with the workstation's print settings; throws on failure.
QCoro::Task<void> printInvoice(QWidget* context, Clinic& clinic, QString invoiceId);
// Prints the visit's prescription on A5; throws on failure.
QCoro::Task<void> printPrescription(QWidget* context, Clinic& clinic, QString visitId);

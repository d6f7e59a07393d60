// Printing the clinic's documents through the print framework, and saving them as PDF.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;

// Prints the invoice with the workstation's print settings; throws on failure.
QCoro::Task<void> printInvoice(QWidget* context, Clinic& clinic, QString invoiceId);
// Prints the visit's prescription on A5; throws on failure.
QCoro::Task<void> printPrescription(QWidget* context, Clinic& clinic, QString visitId);

// The PDFs the printer would get: the invoice on `paper` (the stored paper when none), the
// prescription on A5. Throw like the print functions.
[[nodiscard]] QByteArray invoicePdf(Clinic& clinic, const QString& invoiceId,
                                    const std::optional<QString>& paper = {});
[[nodiscard]] QByteArray prescriptionPdf(Clinic& clinic, const QString& visitId);

// Ask for a file name ("حفظ PDF") and write the document there as a PDF; answer the path
// written, or none when the user cancelled. Throw when the document cannot be built or
// the file cannot be written.
QCoro::Task<std::optional<QString>> saveInvoicePdf(QWidget* context, Clinic& clinic,
                                                   QString invoiceId);
QCoro::Task<std::optional<QString>> savePrescriptionPdf(QWidget* context, Clinic& clinic,
                                                        QString visitId);

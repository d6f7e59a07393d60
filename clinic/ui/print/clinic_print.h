// Printing the clinic's documents on paper, and saving them as PDF files the user picks. The
// PDFs themselves (invoicePdf, prescriptionPdf, reportPdf) come from clinic_pdf.h.
#pragma once

#include "clinic/print/clinic_pdf.h"
#include "desk/core/print/print_doc.h"

#include <QByteArray>
#include <QString>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;

// Prints the invoice with the workstation's print settings; throws on failure.
QCoro::Task<void> printInvoice(QWidget* context, Clinic& clinic, QString invoiceId);
// Whether the print settings ask for an invoice to be printed as soon as it is saved.
[[nodiscard]] bool printsOnSave(Clinic& clinic);
// Prints a built document on A4 with the workstation's printer; throws on failure.
QCoro::Task<void> printA4(QWidget* context, Clinic& clinic, PrintDoc doc);
// Prints the visit's prescription on A5; throws on failure.
QCoro::Task<void> printPrescription(QWidget* context, Clinic& clinic, QString visitId);

// Ask for a file name ("حفظ PDF") and write the document there as a PDF; answer the path
// written, or none when the user cancelled. Throw when the document cannot be built or
// the file cannot be written.
QCoro::Task<std::optional<QString>> saveInvoicePdf(QWidget* context, Clinic& clinic,
                                                   QString invoiceId);
QCoro::Task<std::optional<QString>> savePrescriptionPdf(QWidget* context, Clinic& clinic,
                                                        QString visitId);

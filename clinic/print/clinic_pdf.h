// The clinic's documents as the PDF files the printer gets: the documents come as data from
// the clinic's core (clinic_docs, the report letter), the layout from DeskPdf. No widgets:
// the command line writes the same files as the screens.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Clinic;

// Invoice `invoiceId` on `paper` ("a4", "a5", "roll80"; the stored paper when none). Throws
// ClinicError for an unknown invoice.
[[nodiscard]] QByteArray invoicePdf(Clinic& clinic, const QString& invoiceId,
                                    const std::optional<QString>& paper = {});
// The prescription of visit `visitId` on A5. Throws ClinicError for a visit that does not
// exist or has no prescription.
[[nodiscard]] QByteArray prescriptionPdf(Clinic& clinic, const QString& visitId);
// The local letter of medical report `reportId` on A4, as printed when the web page cannot
// be had. Throws ClinicError for an unknown report.
[[nodiscard]] QByteArray reportPdf(Clinic& clinic, const QString& reportId);

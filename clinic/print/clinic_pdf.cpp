// The clinic's documents laid out by DeskPdf.
#include "clinic/print/clinic_pdf.h"

#include "clinic/core/print/clinic_docs.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "desk/print/desk_pdf.h"

namespace {
const QString kA4 = QStringLiteral("a4");
const QString kA5 = QStringLiteral("a5");
} // namespace

// `paper` is passed on as it came, so none reaches DeskPdf as none.
QByteArray invoicePdf(Clinic& clinic, const QString& invoiceId,
                      const std::optional<QString>& paper) {
    return DeskPdf(clinic.desk()).build(printing::invoiceDoc(clinic, invoiceId), paper);
}

QByteArray prescriptionPdf(Clinic& clinic, const QString& visitId) {
    return DeskPdf(clinic.desk()).build(printing::prescriptionDoc(clinic, visitId), kA5);
}

QByteArray reportPdf(Clinic& clinic, const QString& reportId) {
    // `letterDoc` answers none instead of throwing, both for a missing report and for a report
    // whose patient is missing; either case ends in the same ClinicError here, before any layout
    // starts.
    const auto letter = ReportWork::letterDoc(clinic, reportId);
    if (!letter) throw ClinicError(QStringLiteral("التقرير غير موجود."));
    return DeskPdf(clinic.desk()).build(*letter, kA4);
}

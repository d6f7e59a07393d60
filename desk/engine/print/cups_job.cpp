#include "desk/engine/print/cups_job.h"

#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <optional>

#include <cups/cups.h>

namespace cups {

namespace {

// The size of the first page of a PDF, in points, from its first /MediaBox (the writer puts
// one, uncompressed, in every page object); none when it has none.
std::optional<QSizeF> firstPageSize(const QByteArray& pdf) {
    static const QRegularExpression box(QStringLiteral(
        R"(/MediaBox\s*\[\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s*\])"));
    const auto m = box.match(QString::fromLatin1(pdf.left(1 << 20)));
    if (!m.hasMatch()) return std::nullopt;
    const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
    if (w <= 0 || h <= 0) return std::nullopt;
    return QSizeF(w, h);
}

// The CUPS media name of a page size: the standard name of an ISO sheet, else the custom
// size in millimetres (a receipt roll).
QByteArray mediaOf(const QSizeF& points) {
    const QPageSize size(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    if (size.id() == QPageSize::A4) return "A4";
    if (size.id() == QPageSize::A5) return "A5";
    const QSizeF mm = QPageSize(points, QPageSize::Point).size(QPageSize::Millimeter);
    return "Custom." + QByteArray::number(qRound(mm.width())) + "x" +
           QByteArray::number(qRound(mm.height())) + "mm";
}

// A print job's options, freed with it.
struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    Options() = default;
    Q_DISABLE_COPY_MOVE(Options)
    ~Options() { cupsFreeOptions(count, list); }
    void add(const char* name, const QByteArray& value) {
        count = cupsAddOption(name, value.constData(), count, &list);
    }
};

// The options of the job: the sheet of the document, and what the print dialog chose when
// there was one (copies, page range, sides, colour).
void fillOptions(Options& options, const QByteArray& pdf, const QPrinter* chosen,
                 bool rangeApplied) {
    if (const auto size = firstPageSize(pdf)) options.add("media", mediaOf(*size));
    if (!chosen) return;
    if (chosen->copyCount() > 1) {
        options.add("copies", QByteArray::number(chosen->copyCount()));
        options.add("collate", chosen->collateCopies() ? "true" : "false");
    }
    if (!rangeApplied && chosen->printRange() == QPrinter::PageRange && chosen->fromPage() > 0)
        options.add("page-ranges",
                    QByteArray::number(chosen->fromPage()) + "-" +
                        QByteArray::number(qMax(chosen->fromPage(), chosen->toPage())));
    switch (chosen->duplex()) {
    case QPrinter::DuplexLongSide:
        options.add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.add("sides", "two-sided-short-edge");
        break;
    case QPrinter::DuplexNone:
        options.add("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        break;
    }
    if (chosen->colorMode() == QPrinter::GrayScale) options.add("print-color-mode", "monochrome");
}

} // namespace

bool submitPdf(const QByteArray& pdf, const QString& queue, const QString& jobName,
               const QPrinter* chosen, bool rangeApplied) {
    const QByteArray name = queue.toUtf8();
    const QByteArray title = jobName.isEmpty() ? QByteArray("document") : jobName.toUtf8();
    Options options;
    fillOptions(options, pdf, chosen, rangeApplied);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(),
                                  options.count, options.list);
    if (job <= 0) return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(),
                          CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return false;
    }
    const bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(),
                                              size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    return written && finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

} // namespace cups

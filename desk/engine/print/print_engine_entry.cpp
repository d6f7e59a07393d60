// The print engine library's one entry: printing a built PDF on the system's printers.
// Where the system prints through CUPS (Linux), the printer gets the PDF itself, as vector
// text and drawings: CUPS accepts PDF as its job format and turns it into what the printer
// speaks. Elsewhere each page is painted on the printer from the PDF, at its resolution.
#include "desk/ui/print/print_engine.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <optional>

#ifdef QUORVEL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

#ifdef QUORVEL_HAVE_CUPS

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
void fillOptions(Options& options, const QByteArray& pdf, const QPrinter* chosen) {
    if (const auto size = firstPageSize(pdf)) options.add("media", mediaOf(*size));
    if (!chosen) return;
    if (chosen->copyCount() > 1) {
        options.add("copies", QByteArray::number(chosen->copyCount()));
        options.add("collate", chosen->collateCopies() ? "true" : "false");
    }
    if (chosen->printRange() == QPrinter::PageRange && chosen->fromPage() > 0)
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

// Sends the PDF as one job to the CUPS queue `queue`; false when the scheduler refused it.
bool submitPdf(const QByteArray& pdf, const QString& queue, const QString& jobName,
               const QPrinter* chosen) {
    const QByteArray name = queue.toUtf8();
    const QByteArray title = jobName.isEmpty() ? QByteArray("document") : jobName.toUtf8();
    Options options;
    fillOptions(options, pdf, chosen);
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

#endif

#ifndef QUORVEL_HAVE_CUPS
// Paints every page of a built PDF on `printer` (which is already set up).
bool paintPdf(const QByteArray& pdf, QPrinter& printer) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return false;
    const QSizeF points = document.pagePointSize(0);
    printer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect target = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) printer.newPage();
        const QImage image = document.render(page, target.size());
        painter.drawImage(target, image);
    }
    const bool ok = painter.end();
    return ok && printer.printerState() != QPrinter::Error;
}
#endif

// The printer of a print dialog, owned by the dialog through this child.
class PrinterHolder final : public QObject {
public:
    PrinterHolder() = default;
    Q_DISABLE_COPY_MOVE(PrinterHolder)
    ~PrinterHolder() override = default;
    QPrinter printer{QPrinter::HighResolution};
};

QPrinter* printerOf(QDialog* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    return print ? print->printer() : nullptr;
}

class Engine final : public PrintEngine {
public:
    Engine() = default;
    Q_DISABLE_COPY_MOVE(Engine)
    ~Engine() = default;

    bool printTo(const QByteArray& pdf, const QString& name, const QString& jobName) override {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull()) return false;
#ifdef QUORVEL_HAVE_CUPS
        return submitPdf(pdf, info.printerName(), jobName, nullptr);
#else
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(jobName);
        printer.setOutputFormat(QPrinter::NativeFormat);
        return paintPdf(pdf, printer);
#endif
    }

    QDialog* printDialog(QWidget* parent, const QString& jobName, const QString& name,
                         bool chooseOnly) override {
        auto* holder = new PrinterHolder;
        QPrinter& printer = holder->printer;
        printer.setDocName(jobName);
        if (!name.isEmpty()) printer.setPrinterName(name);
        auto* dialog = new QPrintDialog(&printer, parent);
        // Deleted with the dialog's children, after the dialog itself.
        holder->setParent(dialog);
        if (chooseOnly) dialog->setOptions(QAbstractPrintDialog::PrintDialogOptions());
        return dialog;
    }

    bool printChosen(QDialog* dialog, const QByteArray& pdf) override {
        QPrinter* printer = printerOf(dialog);
        if (!printer) return false;
        // "Print to file": the same PDF, written as it is.
        if (printer->outputFormat() == QPrinter::PdfFormat &&
            !printer->outputFileName().isEmpty()) {
            QFile file(printer->outputFileName());
            return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
        }
#ifdef QUORVEL_HAVE_CUPS
        return submitPdf(pdf, printer->printerName(), printer->docName(), printer);
#else
        return paintPdf(pdf, *printer);
#endif
    }

    QString chosenPrinter(QDialog* dialog) override {
        QPrinter* printer = printerOf(dialog);
        return printer ? printer->printerName() : QString();
    }

    QString describe(const QString& name) override {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        return info.isNull() ? QString() : info.description();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT PrintEngine* quorvel_print_engine() {
    static Engine engine;
    return &engine;
}

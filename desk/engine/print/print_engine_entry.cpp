// The print engine library's one entry: printing a built PDF on the system's printers.
// Where the system prints through CUPS (Linux), the printer gets the PDF itself, as vector
// text and drawings: CUPS accepts PDF as its job format and turns it into what the printer
// speaks. Elsewhere each page is painted on the printer from the PDF, at its resolution.
#include "desk/ui/print/print_engine.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef QUORVEL_HAVE_CUPS
#include "desk/engine/print/cups_job.h"
#else
#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#endif

namespace {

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

// Gives null for a null dialog or one of another kind, which printChosen reports as false and
// chosenPrinter as an empty name.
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
        return cups::submitPdf(pdf, info.printerName(), jobName, nullptr);
#else
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(jobName);
        printer.setOutputFormat(QPrinter::NativeFormat);
        return paintPdf(pdf, printer);
#endif
    }

    QDialog* printDialog(QWidget* parent, const QString& jobName, const QString& name,
                         bool chooseOnly) override {
        // The dialog takes the printer's address in its constructor, so the holder is made first,
        // without a parent, and handed to the dialog afterwards.
        auto* holder = new PrinterHolder;
        QPrinter& printer = holder->printer;
        printer.setDocName(jobName);
        // With no name given, the printer keeps the system default.
        if (!name.isEmpty()) printer.setPrinterName(name);
        auto* dialog = new QPrintDialog(&printer, parent);
        // Deleted with the dialog's children, after the dialog itself.
        holder->setParent(dialog);
        // Removes the optional parts, such as page range and print to file, for a dialog whose
        // result is read through chosenPrinter.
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
        return cups::submitPdf(pdf, printer->printerName(), printer->docName(), printer);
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
    // Created on the first call and kept by the library; the caller must not delete it.
    static Engine engine;
    return &engine;
}

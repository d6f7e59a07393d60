// DeskPrint: sending a built PDF to a printer and choosing that printer.
#include "desk/ui/print/desk_print.h"

#include "desk/core/util/values.h"
#include "desk/ui/kit/dialogs.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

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

} // namespace

bool DeskPrint::printDirect(const QByteArray& pdf, const QString& url, const QString& jobName) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(url);
    if (info.isNull()) return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setOutputFormat(QPrinter::NativeFormat);
    return paintPdf(pdf, printer);
}

QCoro::Task<void> DeskPrint::print(PrintDoc doc, std::optional<QString> paper, QWidget* context) {
    const QJsonObject stored = settings();
    const QByteArray pdf = build(doc, paper);
    const QJsonObject printer = stored.value(QStringLiteral("printer")).toObject();
    const QString url = text(printer, "url");
    if (!url.isEmpty() && printDirect(pdf, url, doc.title)) co_return;

    // No printer chosen, or it refused the job: the system's print dialog, same PDF.
    QPrinter target(QPrinter::HighResolution);
    target.setDocName(doc.title);
    auto* dialog = new QPrintDialog(&target, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setWindowTitle(doc.title);
    const int result = co_await kit::openAndWait(dialog);
    if (result == QDialog::Accepted) paintPdf(pdf, target);
}

QCoro::Task<std::optional<QString>> DeskPrint::pickPrinter(QWidget* context) {
    // The caller's DeskPrint may be gone when the picker closes; the Desk is not.
    Desk& desk = m_desk;
    QPrinter chosen(QPrinter::HighResolution);
    const QJsonObject current = settings().value(QStringLiteral("printer")).toObject();
    if (const QString url = text(current, "url"); !url.isEmpty()) chosen.setPrinterName(url);
    auto* dialog = new QPrintDialog(&chosen, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("printerPicker"));
    dialog->setWindowTitle(QStringLiteral("اختيار الطابعة"));
    dialog->setOptions(QAbstractPrintDialog::PrintDialogOptions());
    const int result = co_await kit::openAndWait(dialog);
    const QString url = chosen.printerName();
    if (result != QDialog::Accepted || url.isEmpty()) co_return std::nullopt;
    const QPrinterInfo info = QPrinterInfo::printerInfo(url);
    const QString name = info.isNull() || info.description().isEmpty() ? url : info.description();
    DeskPrint after(desk);
    QJsonObject next = after.settings();
    next.insert(QStringLiteral("printer"), QJsonObject{{"url", url}, {"name", name}});
    after.save(next);
    co_return name;
}

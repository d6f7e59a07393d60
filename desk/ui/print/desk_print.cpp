// DeskPrint: settings, building the PDF and sending it to a printer.
#include "desk/ui/print/desk_print.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/print/print_engine.h"
#include "desk/ui/print/print_layout.h"
#include "desk/ui/theme/fonts.h"

#include <QBuffer>
#include <QDialog>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

namespace {

constexpr qreal kMm = 72.0 / 25.4;

QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

PrintHead headOf(const Desk& desk, const QJsonObject& settings) {
    const QJsonObject& ws = desk.workspace();
    PrintHead head;
    head.name = text(ws, "name");
    QStringList place;
    for (const char* key : {"city", "address"})
        if (const QString v = text(ws, key).trimmed(); !v.isEmpty()) place << v;
    head.place = place.join(QStringLiteral(" - "));
    head.phone = text(ws, "phone").trimmed();
    head.footer = text(settings, "footer").trimmed();
    if (head.footer.isEmpty()) head.footer = text(desk.account(), "receipt_note").trimmed();
    return head;
}

QString paperOf(const QJsonObject& settings, const std::optional<QString>& forced) {
    QString paper = forced.value_or(text(settings, "paper"));
    if (paper != QLatin1String("a4") && paper != QLatin1String("a5"))
        paper = QStringLiteral("roll80");
    return paper;
}

} // namespace

QJsonObject DeskPrint::settings() const {
    return m_desk.db().getJson(kv::print).value_or(
        QJsonObject{{"paper", "roll80"}, {"auto", false}});
}

void DeskPrint::save(const QJsonObject& settings) {
    m_desk.db().putJson(kv::print, settings);
}

QSizeF DeskPrint::pageSize(const QString& paper) {
    if (paper == QLatin1String("a4")) return {210 * kMm, 297 * kMm};
    if (paper == QLatin1String("a5")) return {148 * kMm, 210 * kMm};
    return {80 * kMm, 0};
}

qreal DeskPrint::margin(const QString& paper) {
    return paper == QLatin1String("roll80") ? 4 * kMm : 20 * kMm;
}

QByteArray DeskPrint::build(const PrintDoc& doc, const std::optional<QString>& paperGiven) const {
    if (!fonts::load()) throw std::runtime_error("تعذّر تحميل خطوط الطباعة.");
    const QJsonObject stored = settings();
    const QString paper = paperOf(stored, paperGiven);
    const qreal base = paper == QLatin1String("roll80") ? 8.5 : 10.5;
    const PrintHead head = headOf(m_desk, stored);
    QSizeF size = pageSize(paper);
    const bool paged = size.height() > 0;

    const auto writerFor = [](QIODevice* out, const QSizeF& points, const QString& title) {
        auto writer = std::make_unique<QPdfWriter>(out);
        writer->setResolution(72); // one device unit is one point
        writer->setTitle(title);
        writer->setCreator(QStringLiteral("Quorvel"));
        writer->setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        return writer;
    };

    if (!paged) {
        // The roll is as long as its content: measure first.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        auto measure = writerFor(&scratch, QSizeF(size.width(), 1000), doc.title);
        PrintLayout probe(doc, head, size.width(), margin(paper), base, measure.get());
        size.setHeight(std::ceil(probe.run(nullptr)));
    }

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        auto writer = writerFor(&out, size, doc.title);
        PrintLayout layout(doc, head, size.width(), margin(paper), base, writer.get(),
                           paged ? size.height() : 0);
        if (paged) {
            // Count the sheets first so that each page can print "صفحة n من total".
            layout.run(nullptr);
            layout.setTotalPages(layout.pages());
        }
        QPainter painter;
        if (!painter.begin(writer.get())) throw std::runtime_error("تعذّر إنشاء ملف الطباعة.");
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        QPdfWriter* pages = writer.get();
        layout.run(&painter, [pages] { pages->newPage(); });
        painter.end();
    }
    return bytes;
}

bool DeskPrint::printDirect(const QByteArray& pdf, const QString& url, const QString& jobName) {
    return printEngine().printTo(pdf, url, jobName);
}

QCoro::Task<void> DeskPrint::print(PrintDoc doc, std::optional<QString> paper, QWidget* context) {
    const QJsonObject stored = settings();
    const QByteArray pdf = build(doc, paper);
    const QJsonObject printer = stored.value(QStringLiteral("printer")).toObject();
    const QString url = text(printer, "url");
    PrintEngine& engine = printEngine();
    if (!url.isEmpty() && engine.printTo(pdf, url, doc.title)) co_return;

    // No printer chosen, or it refused the job: the system's print dialog, same PDF.
    QDialog* dialog =
        engine.printDialog(context ? context->window() : nullptr, doc.title, QString(), false);
    const QPointer<QDialog> guard(dialog);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setWindowTitle(doc.title);
    const int result = co_await kit::openAndWait(dialog);
    if (result == QDialog::Accepted && guard) engine.printChosen(guard, pdf);
}

QCoro::Task<std::optional<QString>> DeskPrint::pickPrinter(QWidget* context) {
    // The caller's DeskPrint may be gone when the picker closes; the Desk is not.
    Desk& desk = m_desk;
    PrintEngine& engine = printEngine();
    const QJsonObject current = settings().value(QStringLiteral("printer")).toObject();
    QDialog* dialog = engine.printDialog(context ? context->window() : nullptr, QString(),
                                         text(current, "url"), true);
    const QPointer<QDialog> guard(dialog);
    dialog->setObjectName(QStringLiteral("printerPicker"));
    dialog->setWindowTitle(QStringLiteral("اختيار الطابعة"));
    const int result = co_await kit::openAndWait(dialog);
    const QString url = guard ? engine.chosenPrinter(guard) : QString();
    if (result != QDialog::Accepted || url.isEmpty()) co_return std::nullopt;
    const QString described = engine.describe(url);
    const QString name = described.isEmpty() ? url : described;
    DeskPrint after(desk);
    QJsonObject next = after.settings();
    next.insert(QStringLiteral("printer"), QJsonObject{{"url", url}, {"name", name}});
    after.save(next);
    co_return name;
}

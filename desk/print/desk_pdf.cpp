// DeskPdf: the stored print settings and building the PDF of a document.
#include "desk/print/desk_pdf.h"

#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/print/fonts.h"
#include "desk/print/print_layout.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Builds a document's PDF in memory, with lengths in points; this factor turns 80 mm into about
// 226.8. build combines the stored settings with the workspace and account texts, then runs the
// layout at least twice: without a painter to measure a roll or count sheets, and with one to
// draw. A page height of 0 marks a roll throughout.
constexpr qreal kMm = 72.0 / 25.4;

QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

PrintHead headOf(const Desk& desk, const QJsonObject& settings) {
    const QJsonObject& ws = desk.workspace();
    PrintHead head;
    head.name = text(ws, "name");
    QStringList place;
    // Blank parts are left out before joining, so a city without an address prints with no stray
    // dash.
    for (const char* key : {"city", "address"})
        if (const QString v = text(ws, key).trimmed(); !v.isEmpty()) place << v;
    head.place = place.join(QStringLiteral(" - "));
    head.phone = text(ws, "phone").trimmed();
    head.footer = text(settings, "footer").trimmed();
    // A footer of only spaces counts as empty and falls back to the account's receipt note.
    if (head.footer.isEmpty()) head.footer = text(desk.account(), "receipt_note").trimmed();
    return head;
}

QString paperOf(const QJsonObject& settings, const std::optional<QString>& forced) {
    QString paper = forced.value_or(text(settings, "paper"));
    // Anything but the two sheet sizes, including a missing setting or an unknown forced value,
    // becomes the roll, so later code meets just three names.
    if (paper != QLatin1String("a4") && paper != QLatin1String("a5"))
        paper = QStringLiteral("roll80");
    return paper;
}

} // namespace

QJsonObject DeskPdf::settings() const {
    return m_desk.db().getJson(kv::print).value_or(
        QJsonObject{{"paper", "roll80"}, {"auto", false}});
}

void DeskPdf::save(const QJsonObject& settings) {
    m_desk.db().putJson(kv::print, settings);
}

QSizeF DeskPdf::pageSize(const QString& paper) {
    if (paper == QLatin1String("a4")) return {210 * kMm, 297 * kMm};
    if (paper == QLatin1String("a5")) return {148 * kMm, 210 * kMm};
    return {80 * kMm, 0};
}

qreal DeskPdf::margin(const QString& paper) {
    return paper == QLatin1String("roll80") ? 4 * kMm : 20 * kMm;
}

QByteArray DeskPdf::build(const PrintDoc& doc, const std::optional<QString>& paperGiven) const {
    // Fonts come before any layout, since text measured with other fonts would give wrong heights
    // and page breaks.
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
        // The height of 1000 is provisional; the roll's real length is what the measuring run
        // returns.
        auto measure = writerFor(&scratch, QSizeF(size.width(), 1000), doc.title);
        PrintLayout probe(doc, head, size.width(), margin(paper), base, measure.get());
        // Rounded up so that the last line is not cut: 612.3 points become 613.
        size.setHeight(std::ceil(probe.run(nullptr)));
    }

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block so that it is finished and gone before the bytes are
        // returned.
        auto writer = writerFor(&out, size, doc.title);
        PrintLayout layout(doc, head, size.width(), margin(paper), base, writer.get(),
                           paged ? size.height() : 0);
        if (paged) {
            // Count the sheets first so that each page can print "صفحة n من total".
            layout.run(nullptr);
            // The total is known only after the counting run and must be set before the drawing
            // run that prints it.
            layout.setTotalPages(layout.pages());
        }
        QPainter painter;
        if (!painter.begin(writer.get())) throw std::runtime_error("تعذّر إنشاء ملف الطباعة.");
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        QPdfWriter* pages = writer.get();
        // Starting the painter already opened the first page, so the callback serves the sheets
        // after it.
        layout.run(&painter, [pages] { pages->newPage(); });
        painter.end();
    }
    return bytes;
}

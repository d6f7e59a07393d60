// Pictures of printed documents: one PDF of each paper, rendered to PNG, and the PDFs.
#include "shots.h"

#include "desk/core/desk/desk.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/palette.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>

namespace shots {

namespace {

PrintDoc invoice() {
    PrintDoc doc;
    doc.title = QStringLiteral("فاتورة");
    doc.number = QStringLiteral("1042");
    // A fixed date and time, so the printed paper does not change from one run to the next.
    doc.date = QDateTime(QDate(2026, 3, 7), QTime(10, 30));
    doc.info = QStringLiteral("المريض: سلمى العلي — ملف 1026\nالطبيب: د. سامر الحلبي");
    doc.lines = {
        {QStringLiteral("معاينة"), QString(), QStringLiteral("15,000")},
        {QStringLiteral("حشوة ضوئية"), QStringLiteral("السن 16 — وجهان"), QStringLiteral("60,000")},
        {QStringLiteral("تنظيف وتلميع"), QStringLiteral("جلسة واحدة"), QStringLiteral("35,000")}};
    // The amounts are ready-made texts and nothing here adds them up, so they must be kept in step
    // by hand: 15,000 + 60,000 + 35,000 = 110,000, less 10,000 is 100,000, and 50,000 paid leaves
    // 50,000.
    doc.totals = {{QStringLiteral("المجموع"), QStringLiteral("110,000")},
                  {QStringLiteral("الخصم"), QStringLiteral("10,000")},
                  {QStringLiteral("المدفوع"), QStringLiteral("50,000")},
                  {QStringLiteral("المتبقي"), QStringLiteral("50,000 ل.س")}};
    doc.note = QStringLiteral("المراجعة بعد أسبوعين.");
    return doc;
}

PrintDoc prescription() {
    PrintDoc doc;
    doc.title = QStringLiteral("وصفة طبية");
    doc.number = QStringLiteral("311");
    doc.date = QDateTime(QDate(2026, 3, 7), QTime(11, 5));
    doc.info = QStringLiteral("المريض: أحمد السيد — 34 سنة");
    // Uses headed sections where the invoice uses priced lines and totals: each medicine is a
    // heading with its directions below, two lines for the first and one for the second.
    doc.sections = {
        {QStringLiteral("Amoxicillin 500 mg"),
         {QStringLiteral("كبسولة كل 8 ساعات لمدة 7 أيام"), QStringLiteral("بعد الطعام")}},
        {QStringLiteral("Ibuprofen 400 mg"),
         {QStringLiteral("عند اللزوم، لا تزيد عن 3 حبات يومياً")}}};
    doc.note = QStringLiteral("راجع العيادة إذا استمر الألم.");
    return doc;
}

} // namespace

bool savePdf(const QByteArray& pdf, const QString& folder, const QString& name, bool onePage) {
    QFile file(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return false;
    file.close();
    // The buffer is declared before the document and so outlives it, because the document reads
    // its pages through it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A load that failed leaves no pages and is caught here too. The PDF is already on disk by
    // then, so it remains for inspection even when this returns false.
    if (document.pageCount() < 1 || (onePage && document.pageCount() != 1)) return false;
    const QSizeF points = document.pagePointSize(0);
    // Two pixels per point, or 144 dots per inch: an A4 page of about 595 by 842 points becomes
    // about 1190 by 1684 pixels.
    const QImage page = document.render(0, (points * 2).toSize());
    // The extra 48 pixels each way give a 24-pixel border around the page, which is drawn at (24,
    // 24).
    QImage sheet(page.size() + QSize(48, 48), QImage::Format_RGB32);
    sheet.fill(theme::line);
    QPainter p(&sheet);
    // White goes down first because the rendered page can have a transparent background, through
    // which the border colour would show.
    p.fillRect(QRect(QPoint(24, 24), page.size()), theme::white);
    p.drawImage(QPoint(24, 24), page);
    p.end();
    return sheet.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

bool renderPrint(const QString& folder) {
    Demo d = demo();
    DeskPrint printer(*d.desk);
    bool ok = true;
    ok = savePdf(printer.build(invoice(), QStringLiteral("roll80")), folder,
                 QStringLiteral("print-roll80")) &&
         ok;
    ok = savePdf(printer.build(prescription(), QStringLiteral("a5")), folder,
                 QStringLiteral("print-a5")) &&
         ok;
    ok = savePdf(printer.build(invoice(), QStringLiteral("a4")), folder,
                 QStringLiteral("print-a4")) &&
         ok;
    return ok;
}

} // namespace shots

// Printed documents built and read back: paper sizes, long documents over several sheets,
// the roll's length, the right-to-left rows, the header's place line, the footer's
// fallback, the stored settings, and the fallback to the print dialog.
#include "pdf_reader.h"
#include "ui_support.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QTest>

namespace {

// Builds a sample document whose line i carries "Service" i, "detail" i and the amount i + 10
// followed by ",500", so receipt(2) ends with Service1 at 11,500. The totals are fixed texts, not
// sums: the three lines of receipt(3) would add up to 34,500 while Subtotal still reads 99,000.
// Tests search for these exact strings, so a change here has to be carried into them.
PrintDoc receipt(int lines) {
    PrintDoc doc;
    doc.title = QStringLiteral("فاتورة");
    doc.number = "77";
    doc.date = QDateTime(QDate(2026, 3, 7), QTime(10, 30));
    for (int i = 0; i < lines; ++i)
        doc.lines << PrintLine{QStringLiteral("Service%1").arg(i),
                               QStringLiteral("detail%1").arg(i),
                               QStringLiteral("%1,500").arg(i + 10)};
    doc.totals = {{"Subtotal", "99,000"}, {"Grandtotal", "123,000"}};
    return doc;
}

// Stores the workspace that the page header is read from and the account's receipt note. It has to
// run before build(), and the fixed name and phone are themselves searched for by tests below.
void place(ui::TestDesk& d, const QString& city, const QString& address, const QString& note) {
    DeskProbe::workspace(*d,
                         QJsonObject{{"id", 1},
                                     {"name", "Clinic"},
                                     {"city", city},
                                     {"address", address},
                                     {"phone", "0933123456"}},
                         {d.owner});
    DeskProbe::account(*d, QJsonObject{{"receipt_note", note}});
}

} // namespace

// Qt Test runs each private slot as a test and feeds it one row at a time from the slot of the
// same name ending in _data. Each test makes its own TestDesk, because stored print settings
// change later builds and settingsAndPaperChoice expects to start from the defaults.
class TestPrint final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt Test calls init() before each data row as well as before each plain test, while
    // initTestCase() runs once, ahead of them all.
    void init() { testsupport::failOnWarnings(); }

    // Sizes are in PDF points, 72 to the inch: 210 mm is 210 / 25.4 * 72 = 595.28, and the 80 mm
    // roll gives 226.77.
    void paperSizes_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height"); // 0: the roll, as long as its content
        QTest::newRow("a4") << "a4" << 595.28 << 841.89;
        QTest::newRow("a5") << "a5" << 419.53 << 595.28;
        QTest::newRow("roll80") << "roll80" << 226.77 << 0.0;
    }
    void paperSizes() {
        QFETCH(QString, paper);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        ui::TestDesk d;
        ui::PdfReader pdf(DeskPrint(*d).build(receipt(3), paper));
        QVERIFY(pdf.ok());
        QCOMPARE(pdf.pages(), 1);
        QVERIFY(qAbs(pdf.size().width() - width) < 1.0);
        // A height of 0 selects the roll's check, which only bounds the length: three lines must
        // take more than 100 points yet stay shorter than an A4 sheet.
        if (height > 0)
            QVERIFY(qAbs(pdf.size().height() - height) < 1.0);
        else
            QVERIFY(pdf.size().height() > 100 && pdf.size().height() < 841);
        QVERIFY2(pdf.text().contains("Quorvel"), qPrintable(pdf.text()));
    }

    // A document longer than a sheet goes on over further sheets, each with the header, and
    // loses no line; a short one stays on one sheet without page numbers.
    void longDocumentFlowsOverPages_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        // Equal bounds demand an exact page count. The wider ranges leave room for layout changes:
        // 80 lines on 6 to 10 A5 sheets means about 8 to 13 lines a sheet on average, and 4 to 6
        // A4 sheets means about 13 to 20.
        QTest::newRow("a5 short") << "a5" << 3 << 1 << 1;
        QTest::newRow("a5 80 lines") << "a5" << 80 << 6 << 10;
        QTest::newRow("a4 80 lines") << "a4" << 80 << 4 << 6;
    }
    void longDocumentFlowsOverPages() {
        QFETCH(QString, paper);
        QFETCH(int, lines);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        ui::TestDesk d;
        // The address stays empty so that the city forms the place line alone and can be counted
        // once per sheet below.
        place(d, "Homs", "", {});
        const ui::PdfReader pdf(DeskPrint(*d).build(receipt(lines), paper));
        QVERIFY(pdf.ok());
        const int pages = pdf.pages();
        QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(QString::number(pages)));
        // A list of words rather than one string, so that contains() and count() match whole
        // words: "Service1" is not satisfied by "Service10".
        const QStringList words = pdf.plainWords();
        for (int i = 0; i < lines; ++i) {
            QVERIFY2(words.contains(QStringLiteral("Service%1").arg(i)), qPrintable(pdf.plain()));
            QVERIFY(words.contains(QStringLiteral("detail%1").arg(i)));
        }
        QVERIFY(words.contains("Grandtotal"));
        // The header on every sheet, the product word once at the end.
        QCOMPARE(words.count("Clinic"), pages);
        // Comparing for equality catches a sheet that lacks the header as well as one that prints
        // it twice.
        QCOMPARE(words.count("Homs"), pages);
        QCOMPARE(words.count("Quorvel"), 1);
        // "صفحة n من total" at the foot of each sheet of a longer document. (These pages are
        // mostly Latin, so the extractor reads their lines left to right and moves the
        // numbers: count the labels and the totals.)
        QVERIFY2(pdf.plain().count(QStringLiteral("صفحة")) == (pages > 1 ? pages : 0),
                 qPrintable(pdf.plain()));
        // At least, not exactly: in a document of 7 sheets the total "7" stands on each of them,
        // and the last sheet also has 7 as its own number.
        if (pages > 1) QVERIFY(words.count(QString::number(pages)) >= pages);
        // Every sheet keeps its size.
        QVERIFY(qAbs(pdf.size().height() - DeskPrint::pageSize(paper).height()) < 1);
    }

    // A line break in the information block or the note starts a new printed line.
    void lineBreaksStartNewLines() {
        ui::TestDesk d;
        PrintDoc doc = receipt(1);
        doc.info = QStringLiteral("Alpha\nBeta");
        doc.note = QStringLiteral("Gamma\nDelta");
        const ui::PdfReader pdf(DeskPrint(*d).build(doc, QStringLiteral("a5")));
        for (const auto& [first, second] :
             {std::pair{"Alpha", "Beta"}, std::pair{"Gamma", "Delta"}}) {
            // An empty rectangle counts as "text not found", so both are checked before their
            // positions are compared.
            const QRectF a = pdf.find(first), b = pdf.find(second);
            QVERIFY2(!a.isEmpty() && !b.isEmpty(), first);
            // Vertical positions grow down the page. The second word must begin where the first
            // one ends, with one point of tolerance; two words on the same line would have nearly
            // equal tops and fail.
            QVERIFY2(b.top() >= a.bottom() - 1, qPrintable(pdf.text()));
        }
    }

    void rollGrowsWithContent() {
        ui::TestDesk d;
        DeskPrint printer(*d);
        const QSizeF small =
            ui::PdfReader(printer.build(receipt(2), QStringLiteral("roll80"))).size();
        const QSizeF large =
            ui::PdfReader(printer.build(receipt(12), QStringLiteral("roll80"))).size();
        QCOMPARE(large.width(), small.width());
        // Ten more lines must lengthen the roll by more than 150 points, that is over 15 points
        // for each line with its detail.
        QVERIFY2(large.height() > small.height() + 10 * 15,
                 qPrintable(QString("%1 vs %2").arg(large.height()).arg(small.height())));
    }

    void rowsRunRightToLeft_data() {
        QTest::addColumn<QString>("paper");
        QTest::newRow("roll80") << "roll80";
        QTest::newRow("a4") << "a4";
    }
    void rowsRunRightToLeft() {
        QFETCH(QString, paper);
        ui::TestDesk d;
        ui::PdfReader pdf(DeskPrint(*d).build(receipt(2), paper));
        // Positions are measured as shares of the page width, so the same limits fit both papers:
        // amounts must end beyond about 181 points on the roll and 476 on A4, and labels must
        // start before about 68 and 179.
        const qreal width = pdf.size().width();
        for (const auto& [label, amount] :
             {std::pair{"Service1", "11,500"}, std::pair{"Subtotal", "99,000"},
              std::pair{"Grandtotal", "123,000"}}) {
            const QRectF l = pdf.find(label), a = pdf.find(amount);
            QVERIFY2(!l.isEmpty() && !a.isEmpty(), label);
            QVERIFY2(a.left() > l.right(), label);     // amount to the right of its label
            QVERIFY2(a.right() > width * 0.8, amount); // amounts at the right edge
            QVERIFY2(l.left() < width * 0.3, label);   // labels at the left edge
        }
        // The detail line stands under its name.
        QVERIFY(pdf.find("detail1").top() > pdf.find("Service1").top());
    }

    void placeLine_data() {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");
        QTest::newRow("city alone") << "Homs"
                                    << ""
                                    << "Homs";
        QTest::newRow("address alone") << ""
                                       << "Main Street"
                                       << "Main Street";
        QTest::newRow("both") << "Homs"
                              << "Main Street"
                              << "Homs - Main Street";
    }
    void placeLine() {
        QFETCH(QString, city);
        QFETCH(QString, address);
        QFETCH(QString, line);
        ui::TestDesk d;
        place(d, city, address, {});
        const QString text =
            ui::PdfReader(DeskPrint(*d).build(receipt(1), QStringLiteral("a5"))).text();
        QVERIFY2(text.contains(line), qPrintable(text));
        // The check above would also accept "Homs - " with nothing after it. This one requires the
        // separator exactly when both parts are filled in, which works because nothing else in
        // receipt(1) contains " - ".
        QCOMPARE(text.contains(" - "), city.size() && address.size());
    }

    void footerFallsBackToReceiptNote_data() {
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("absent");
        QTest::newRow("stored footer") << "Thanks for visiting"
                                       << "Thanks for visiting"
                                       << "Get well soon";
        // The footer here is two spaces: a footer of blanks alone counts as empty and gives way to
        // the account's receipt note.
        QTest::newRow("empty footer") << "  "
                                      << "Get well soon"
                                      << "Thanks";
    }
    void footerFallsBackToReceiptNote() {
        QFETCH(QString, footer);
        QFETCH(QString, shown);
        QFETCH(QString, absent);
        ui::TestDesk d;
        place(d, "Homs", "", "Get well soon");
        DeskPrint printer(*d);
        // Starts from the current settings so that the paper and the other values are saved along
        // with the new footer.
        QJsonObject settings = printer.settings();
        settings.insert("footer", footer);
        printer.save(settings);
        const QString text = ui::PdfReader(printer.build(receipt(1))).text();
        QVERIFY(text.contains(shown));
        QVERIFY(!text.contains(absent));
    }

    // The PDF's text is the logical Arabic text: words whole, no presentation forms, every
    // number present, while it looks as before.
    void arabicTextReadsBack() {
        ui::TestDesk d;
        place(d, QStringLiteral("دمشق"), QStringLiteral("شارع بغداد"),
              QStringLiteral("نتمنى لكم الشفاء"));
        PrintDoc doc;
        doc.title = QStringLiteral("فاتورة");
        doc.number = "1042";
        doc.date = QDateTime(QDate(2026, 3, 7), QTime(10, 30));
        doc.info = QStringLiteral("المريض: سامر خليل — ملف رقم 3051");
        doc.lines << PrintLine{QStringLiteral("تنظيف الأسنان"), QStringLiteral("جلسة واحدة"),
                               QStringLiteral("12,500")}
                  << PrintLine{QStringLiteral("حشوة تجميلية"), QStringLiteral("السن 36"),
                               QStringLiteral("40,000")};
        doc.totals = {{QStringLiteral("المجموع"), "52,500"},
                      {QStringLiteral("الإجمالي"), "52,500"}};
        const ui::PdfReader pdf(DeskPrint(*d).build(doc, QStringLiteral("a4")));
        QVERIFY(pdf.ok());
        const QString text = pdf.plain();
        // Words with the punctuation beside them taken off (the extractor may attach a colon
        // to the neighbouring word).
        QStringList found;
        // Each word is taken by value because the loops below shorten it.
        for (QString w : pdf.plainWords()) {
            // Only the ends are trimmed, so "12,500" keeps its comma while a colon after a word
            // goes. The dash is exempt and stays a word of its own. Testing isEmpty() first
            // matters, since front() and back() must not be called on an empty string once a word
            // of pure punctuation has been used up.
            while (!w.isEmpty() && w.front().isPunct() && w.front() != u'—')
                w.remove(0, 1);
            while (!w.isEmpty() && w.back().isPunct() && w.back() != u'—')
                w.chop(1);
            found << w;
        }
        const QStringList words{
            QStringLiteral("فاتورة"),   QStringLiteral("1042"),   QStringLiteral("2026/03/07"),
            QStringLiteral("10:30"),    QStringLiteral("المريض"), QStringLiteral("سامر"),
            QStringLiteral("خليل"),     QStringLiteral("ملف"),    QStringLiteral("رقم"),
            QStringLiteral("3051"),     QStringLiteral("تنظيف"),  QStringLiteral("الأسنان"),
            QStringLiteral("جلسة"),     QStringLiteral("12,500"), QStringLiteral("حشوة"),
            QStringLiteral("السن"),     QStringLiteral("36"),     QStringLiteral("40,000"),
            QStringLiteral("الإجمالي"), QStringLiteral("52,500"), QStringLiteral("دمشق"),
            QStringLiteral("شارع"),     QStringLiteral("بغداد"),  QStringLiteral("0933123456"),
            QStringLiteral("نتمنى"),    QStringLiteral("الشفاء")};
        for (const QString& word : words)
            QVERIFY2(found.contains(word), qPrintable(word + QStringLiteral(" in: ") + text));
        // These two ranges hold the Arabic presentation forms, code points for letters already
        // shaped by their position in the word. Text containing them would look right but would
        // not match a search typed with ordinary letters.
        for (const QChar c : text)
            QVERIFY2(!(c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) &&
                         !(c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF),
                     qPrintable(text));
        // The text sits where it is drawn: the number by the title at the left, the date at
        // the right.
        QVERIFY(pdf.find(QStringLiteral("1042")).center().x() < pdf.size().width() / 2);
        QVERIFY(pdf.find(QStringLiteral("2026/03/07")).center().x() > pdf.size().width() / 2);
    }

    void settingsAndPaperChoice() {
        ui::TestDesk d;
        DeskPrint printer(*d);
        // The comparison covers the whole object, so a further default setting would have to be
        // added here too.
        QCOMPARE(printer.settings(), (QJsonObject{{"paper", "roll80"}, {"auto", false}}));
        QVERIFY(qAbs(ui::PdfReader(printer.build(receipt(1))).size().width() - 226.77) < 1);
        printer.save(QJsonObject{{"paper", "a4"}, {"auto", true}});
        QCOMPARE(d->db().getJson("print")->value("paper").toString(), QStringLiteral("a4"));
        // The same printer object must follow the newly saved paper when build() is given none.
        QVERIFY(qAbs(ui::PdfReader(printer.build(receipt(1))).size().width() - 595.28) < 1);
        // A caller may force a paper whatever is stored.
        QVERIFY(qAbs(ui::PdfReader(printer.build(receipt(1), QStringLiteral("a5"))).size().width() -
                     419.53) < 1);
    }

    void printFallsBackToTheDialog_data() {
        QTest::addColumn<QJsonObject>("settings");
        // This row has no "printer" entry at all, while the next one names a queue that does not
        // exist; both must end at the dialog.
        QTest::newRow("no printer chosen") << QJsonObject{{"paper", "roll80"}};
        QTest::newRow("stored printer missing") << QJsonObject{
            {"paper", "roll80"}, {"printer", QJsonObject{{"url", "no-such-queue"}, {"name", "X"}}}};
    }
    void printFallsBackToTheDialog() {
        QFETCH(QJsonObject, settings);
        ui::TestDesk d;
        DeskPrint printer(*d);
        printer.save(settings);
        QWidget window;
        window.show();
        bool done = false;
        // print() returns a coroutine task, and the lambda runs when it finishes. The waits below
        // keep the event loop turning, without which neither the dialog nor the end of the task
        // would arrive.
        QCoro::connect(printer.print(receipt(1), std::nullopt, &window), &window,
                       [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog*>(QStringLiteral("printDialog")), 5000);
        // Cancelling the dialog must also let the task finish, which the last wait confirms.
        window.findChild<QDialog*>(QStringLiteral("printDialog"))->reject();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    }
};

// Supplies main() with a QApplication, which initTestCase() reaches through qApp. The .moc include
// after it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"

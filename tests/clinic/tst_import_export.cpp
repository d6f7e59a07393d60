// Files that come from and go to spreadsheet programs: reading a patients file (encodings,
// delimiters, rows refused with their line and reason, files refused as a whole), the
// export's cells that a spreadsheet would run as formulas, workbooks written and read back,
// and phones given back the zero a spreadsheet took.
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/csv_cell.h"
#include "clinic/core/repo/patient_import.h"
#include "clinic/core/sheets/xlsx_sheet.h"
#include "clinic/core/sheets/xlsx_table.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <QStringEncoder>
#include <QTest>

namespace {

// Checks the patients import and the spreadsheet export against literal bytes and cells. Most
// checks are tables: a slot ending in _data fills named columns, and the slot without that suffix
// runs once per row and fetches them by the same names and types. Import cases hand bytes to
// PatientImport::read and compare what it accepted and refused, while export cases compare
// csvCell's text or write a file and send it back through the same import. The fixed date below is
// passed to read as today, so ages and dates in the future give the same result whenever the tests
// run.
const QDate kToday(2026, 3, 1);

// Encodes the text with a byte order mark in front, which is how the reader can tell UTF-16 and
// its byte order. The encoder yields a lazy result that is turned into bytes in the return
// statement, while the encoder and the text are still alive.
QByteArray utf16(const QString& text, QStringEncoder::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

} // namespace

class TestImportExport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so this setup
    // is renewed for every row.
    void init() { testsupport::failOnWarnings(); }

    // What a spreadsheet program writes in various locales, and rows that must be refused
    // (each "line reason"), not altered.
    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("names"); // of the valid rows, in order
        QTest::addColumn<QStringList>("refused");
        // The second name holds the delimiter inside quotes: a reader that splits before it
        // handles quotes would give "حداد" and lose the rest. The lines end in CRLF, so a carriage
        // return left on the last cell would show up too.
        const QString nameLines = "name;phone\r\nليلى;0933\r\n\"حداد; سامي\";0944\r\n";
        QTest::newRow("UTF-8 without a mark, semicolons")
            << nameLines.toUtf8() << "UTF-8"
            << ";" << QStringList{"ليلى", "حداد; سامي"} << QStringList{};
        QTest::newRow("UTF-16LE, semicolons")
            << utf16(nameLines, QStringEncoder::Utf16LE) << "UTF-16LE"
            << ";" << QStringList{"ليلى", "حداد; سامي"} << QStringList{};
        // The headings are capitalised here, and the 40 under Birth is an age rather than a date;
        // the row still counts as valid.
        QTest::newRow("UTF-16BE, tabs")
            << utf16("Name\tBirth\nسامر\t40\n", QStringEncoder::Utf16BE) << "UTF-16BE"
            << "\t" << QStringList{"سامر"} << QStringList{};
        QTest::newRow("refused rows keep their lines")
            << QByteArray("\xEF\xBB\xBFname,birth_date\n"
                          "\"سعاد,34\n"
                          "هدى,999\n"
                          "منى,2026-03-02\n"
                          "رنا\x1B,\n"
                          "وليد,\"40\"\n")
            << "UTF-8"
            << "," << QStringList{"وليد"}
            << QStringList{"2 علامة تنصيص (\") لم تُغلق أو في غير مكانها.",
                           "3 العمر أكبر من 130 سنة.", "4 تاريخ الميلاد في المستقبل.",
                           "5 في الاسم رموز تحكّم غير مقبولة."};
        QTest::newRow("NUL, and a line break in a name")
            << QByteArrayLiteral("name,notes\n\"سطر\nثان\",\nعلي\0,\nمها,\"سطر\nثان\"\n") << "UTF-8"
            << "," << QStringList{"مها"}
            << QStringList{"2 في الاسم رموز تحكّم غير مقبولة.", "4 في الاسم رموز تحكّم غير مقبولة."};
    }
    void read() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, names);
        QFETCH(QStringList, refused);
        const PatientImport::Result r = PatientImport::read(bytes, kToday);
        QCOMPARE(r.encoding, encoding);
        QCOMPARE(QString(r.delimiter), delimiter);
        QStringList validNames, refusedLines;
        for (const auto& v : r.valid)
            validNames << util::s(v.values.value("name"));
        for (const auto& f : r.refused)
            refusedLines << QString::number(f.line) + " " + f.error;
        QCOMPARE(validNames, names);
        QCOMPARE(refusedLines, refused);
    }

    // Files refused as a whole, with the line that shows why.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString encoding = "السطر %1 ليس بترميز UTF-8 ولا UTF-16. احفظ الملف من برنامج "
                                 "الجداول بصيغة CSV UTF-8.";
        QTest::newRow("Latin-1") << QByteArray("name\nAli\nJos\xE9\n") << encoding.arg(3);
        // C3 opens a two-byte sequence and CD cannot continue it, so the first data line is the
        // one named.
        QTest::newRow("Windows-1256 Arabic")
            << QByteArray("name,phone\n\xC3\xCD\xE3\xCF,0933\n") << encoding.arg(2);
        // The last byte, D9, opens a sequence that the file ends before completing. A decoder that
        // waits for more input must still report this at the end.
        QTest::newRow("UTF-8 cut short at the end")
            << QByteArray("name\n\xD8\xB9\xD9\x84\xD9") << encoding.arg(2);
        // mid(2) cuts the two bytes of the mark. What is left is valid UTF-8 byte by byte, because
        // the Arabic letters become pairs such as 39 06 and the rest is ASCII with NULs. Looking
        // for bad byte sequences would not be enough to refuse it.
        QTest::newRow("UTF-16 without its mark")
            << utf16("name\nعلي\n", QStringEncoder::Utf16LE).mid(2) << encoding.arg(1);
        // Headings are compared without regard to case, so "name" and "Name" are one column; the
        // message gives the lower-case form.
        QTest::newRow("a column named twice") << QByteArray("name,phone,Name\nعلي,0933,سامي\n")
                                              << "السطر 1: العمود «name» مكرر في العناوين.";
        // Both headings mean the same column, and the message names it birth_date even where the
        // file says birth.
        QTest::newRow("birth and birth_date")
            << QByteArray("name;birth;birth_date\nعلي;1990-01-01;40\n")
            << "السطر 1: العمود «birth_date» مكرر في العناوين.";
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        try {
            (void)PatientImport::read(bytes, kToday);
            // QFAIL marks the failure and leaves the function, so a file that is read by mistake
            // cannot pass without a message comparison.
            QFAIL("the file was read");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    // Texts a spreadsheet would run get an apostrophe; numbers, stored or typed with their
    // sign (a phone with its country code), stay numbers.
    void exportCells_data() {
        // The column is a QVariant so that a stored number and a typed text stay apart: the
        // integer -5 is exported bare, while a text starting with a minus is examined.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("=") << QVariant("=1+2") << "'=1+2";
        // The apostrophe goes in before the CSV quoting, so it ends up inside the outer quotes as
        // the first character of the cell, and the inner quotes are doubled.
        QTest::newRow("= with quotes") << QVariant("=HYPERLINK(\"http://x\",\"a\")")
                                       << "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\"";
        QTest::newRow("+ formula") << QVariant("+1+cmd|' /C calc'!A0") << "'+1+cmd|' /C calc'!A0";
        // Starting with a sign and a digit is not enough to pass as a number: the whole text has
        // to be one, and "-2+3" is not.
        QTest::newRow("- formula") << QVariant("-2+3") << "'-2+3";
        QTest::newRow("@") << QVariant("@SUM(A1:A9)") << "'@SUM(A1:A9)";
        QTest::newRow("tab") << QVariant("\t=1") << "'\t=1";
        // A carriage return would end the CSV record, so this cell needs quotes as well as the
        // apostrophe; the tab above needs the apostrophe alone.
        QTest::newRow("carriage return") << QVariant("\r=1") << "\"'\r=1\"";
        // The blanks keep this from being a plain number, so it is guarded, unlike the same kind
        // of phone written without blanks in the last row.
        QTest::newRow("phone with blanks") << QVariant("+963 933 123") << "'+963 933 123";
        QTest::newRow("stored negative number") << QVariant(-5) << "-5";
        QTest::newRow("phone with country code") << QVariant("+963933123456") << "+963933123456";
    }
    void exportCells() {
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        QCOMPARE(csvCell(value), cell);
    }
    // What the export guarded reads back as it was stored: the apostrophe is the export's,
    // not the patient's. An apostrophe before anything else is part of the text.
    void guardedCellsReadBack() {
        const QStringList phones{"+963 933 111 222", "-0933", "0933 111", "+963933111222"};
        // The third note starts with an apostrophe of its own, followed by a letter. The import
        // must leave it alone, yet strip the one the export puts before "=1+2".
        const QStringList notes{"=1+2", "@home", "'quoted'", "-x"};
        QString file = "name,phone,notes\n";
        for (int k = 0; k < phones.size(); ++k)
            file += csvCell(QString("مريض %1").arg(k)) + "," + csvCell(phones[k]) + "," +
                    csvCell(notes[k]) + "\n";
        // Proves that the export did add a guard. Without this check the round trip would also
        // pass if neither side touched the apostrophe.
        QVERIFY(file.contains("'+963 933 111 222"));
        // The dial code turns the restoring of lost zeros on, so the comparison below also shows
        // that none of these phones is changed by it.
        const PatientImport::Result r = PatientImport::read(file.toUtf8(), kToday, "963");
        QVERIFY(r.refused.isEmpty());
        QStringList readPhones, readNotes;
        for (const auto& v : r.valid) {
            readPhones << util::s(v.values.value("phone"));
            readNotes << util::s(v.values.value("notes"));
        }
        QCOMPARE(readPhones, phones);
        QCOMPARE(readNotes, notes);
    }

    // Phones a spreadsheet turned into numbers: only a certain case gets its zero back.
    void restoredPhones_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("restored"); // "" when it stays as written
        // Under 963, nine digits starting with 9 are taken for a mobile that lost its zero. The
        // rows that follow change one thing at a time: eight digits, ten digits, a first digit of
        // 1, a blank inside, a plus sign.
        QTest::newRow("Syrian mobile") << "959714695"
                                       << "963"
                                       << "0959714695";
        // The answer comes back in Latin digits, with the zero in front.
        QTest::newRow("in Arabic-Indic digits") << "٩٥٩٧١٤٦٩٥"
                                                << "963"
                                                << "0959714695";
        QTest::newRow("still has its zero") << "0959714695"
                                            << "963"
                                            << "";
        QTest::newRow("eight digits") << "95971469"
                                      << "963"
                                      << "";
        QTest::newRow("ten digits") << "9597146951"
                                    << "963"
                                    << "";
        QTest::newRow("landline-like start") << "112345678"
                                             << "963"
                                             << "";
        QTest::newRow("with a space") << "959 714695"
                                      << "963"
                                      << "";
        QTest::newRow("international") << "+963959714695"
                                       << "963"
                                       << "";
        QTest::newRow("Palestinian mobile") << "599123456"
                                            << "970"
                                            << "0599123456";
        // The first digit is judged by the dial code: under 970 it is 5 that marks a mobile, so a
        // number starting with 9 stays as written.
        QTest::newRow("Syrian shape under 970") << "959714695"
                                                << "970"
                                                << "";
        QTest::newRow("another country") << "959714695"
                                         << "962"
                                         << "";
    }
    void restoredPhones() {
        QFETCH(QString, cell);
        QFETCH(QString, dialCode);
        QFETCH(QString, restored);
        // No result is turned into an empty string, to match the "" the table uses for a phone
        // left alone.
        QCOMPARE(PatientImport::restoredPhone(cell, dialCode).value_or(QString()), restored);
    }

    // Of the three phones just the first has the shape of a mobile without its zero: the second
    // still has it and the third is too short. The count therefore is 1 under 963. Under 44 the
    // same file comes through unchanged, with a count of 0.
    void csvPhonesRestoredUnderTheDialCode() {
        const QByteArray file = "name,phone\nليلى,959714695\nسامي,0944123456\nهدى,12345\n";
        const PatientImport::Result syria = PatientImport::read(file, kToday, "963");
        QCOMPARE(syria.restoredPhones, 1);
        QStringList phones;
        for (const auto& v : syria.valid)
            phones << util::s(v.values.value("phone"));
        QCOMPARE(phones, (QStringList{"0959714695", "0944123456", "12345"}));
        const PatientImport::Result elsewhere = PatientImport::read(file, kToday, "44");
        QCOMPARE(elsewhere.restoredPhones, 0);
        QCOMPARE(util::s(elsewhere.valid.first().values.value("phone")), QString("959714695"));
    }

    // A table written as a workbook and read back: every cell as it was stored, texts that
    // look like formulas or numbers included; the workbook imports as a patients file.
    void workbookReadsBack() {
        const QTemporaryDir dir;
        const QString path = dir.filePath("cl_patients.xlsx");
        const QStringList columns{"file_no", "name",  "phone",      "birth_date",
                                  "balance", "notes", "created_at", "deleted_at"};
        // The second row leaves out some columns altogether, while the first has an explicit null
        // in the last one. Both have to come back as cells without a value.
        const Rows rows{
            {{"file_no", 7},
             {"name", "ليلى الحلبي"},
             {"phone", "0959714695"},
             {"birth_date", "1990-05-14"},
             {"balance", 12500.5},
             {"notes", "=HYPERLINK(\"http://x\")"},
             {"created_at", "2026-11-02T09:30:05.123Z"},
             {"deleted_at", QVariant()}},
            {{"file_no", 8},
             {"name", "00123"},
             {"phone", "+963 944 123 456"},
             {"notes", "سطر\nثان"}},
        };
        XlsxTable::write(path, "cl_patients", columns, rows);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(XlsxSheet::looksLikeWorkbook(bytes));
        const QList<XlsxSheet::Line> lines = XlsxSheet::firstSheet(bytes);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].row, 1);
        QCOMPARE(lines[0].cells, columns);
        // Seven cells for eight columns: the null deleted_at at the end of the row gives no cell.
        // The instant is written as a date and time, without its T, Z and milliseconds.
        QCOMPARE(lines[1].cells,
                 (QStringList{"7", "ليلى الحلبي", "0959714695", "1990-05-14", "12500.5",
                              "=HYPERLINK(\"http://x\")", "2026-11-02 09:30:05"}));
        // Gaps in the middle come back as empty texts, so "notes" stays sixth and lines up with
        // its heading; missing cells at the end are left off. The name "00123" keeps its zeros,
        // having been written as text.
        QCOMPARE(lines[2].cells,
                 (QStringList{"8", "00123", "+963 944 123 456", "", "", "سطر\nثان"}));

        // The same entry point reads CSV and workbooks and tells them apart by content, so the
        // bytes are passed as they are.
        const PatientImport::Result imported = PatientImport::read(bytes, kToday, "963");
        QCOMPARE(imported.format, QString("xlsx"));
        QCOMPARE(imported.valid.size(), 2);
        QCOMPARE(imported.valid[0].line, 2);
        QCOMPARE(util::s(imported.valid[0].values.value("phone")), QString("0959714695"));
        QCOMPARE(util::s(imported.valid[0].values.value("birth_date")), QString("1990-05-14"));
        // The phone was stored as text and still has its zero, so there is nothing to restore
        // although a dial code is given.
        QCOMPARE(imported.restoredPhones, 0);
    }

    // The bytes start with the ZIP signature and then stop making sense. Failing to open the
    // archive must surface as a ClinicError, as it does for other refused files, and not as some
    // other exception or an empty result.
    void brokenWorkbookRefused() {
        QVERIFY_THROWS_EXCEPTION(ClinicError,
                                 PatientImport::read(QByteArray("PK\x03\x04 not a zip"), kToday));
    }
};

// Runs the slots without creating an application object, so nothing tested here may depend on an
// event loop.
QTEST_APPLESS_MAIN(TestImportExport)
#include "tst_import_export.moc"

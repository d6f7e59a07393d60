// Files that come from and go to spreadsheet programs: reading a patients file (encodings,
// delimiters, rows refused with their line and reason, files refused as a whole) and the
// export's cells that a spreadsheet would run as formulas.
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/csv_cell.h"
#include "clinic/core/repo/patient_import.h"
#include "test_support.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// Feeds byte arrays to the patient import and single values to the export's cell writer, with the
// exact expected outcome in each data row. An import ends in one of two ways: a result that holds
// valid and refused rows side by side, or a thrown ClinicError when the file as a whole cannot be
// taken. The import gets today's date as an argument; this constant keeps the checks on age and
// future births independent of the day the tests run.
const QDate kToday(2026, 3, 1);

// Puts the two-byte order mark in front, by which the import can tell the byte order; a caller
// that wants the text without it cuts those two bytes off.
QByteArray utf16(const QString& text, QStringEncoder::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    // The encoder yields a lazy result that refers back to it; returning QByteArray converts it
    // while the encoder still exists.
    return encoder(text);
}

} // namespace

class TestImportExport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    // What a spreadsheet program writes in various locales, and rows that must be refused
    // (each "line reason"), not altered.
    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Encoding and delimiter are what the import reports to have found, not settings passed to
        // it.
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("names"); // of the valid rows, in order
        QTest::addColumn<QStringList>("refused");
        // The second name holds the delimiter inside quotes and must come back as one name,
        // without the quotes.
        const QString nameLines = "name;phone\r\nليلى;0933\r\n\"حداد; سامي\";0944\r\n";
        QTest::newRow("UTF-8 without a mark, semicolons")
            << nameLines.toUtf8() << "UTF-8"
            << ";" << QStringList{"ليلى", "حداد; سامي"} << QStringList{};
        QTest::newRow("UTF-16LE, semicolons")
            << utf16(nameLines, QStringEncoder::Utf16LE) << "UTF-16LE"
            << ";" << QStringList{"ليلى", "حداد; سامي"} << QStringList{};
        // Capitalised headings and "Birth" must be recognised too, and a bare age is accepted in
        // that column.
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
        // Joined as in the table, for example "3 " and the reason, so a wrong line fails as surely
        // as a wrong text.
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
        // C3 needs a following byte from 80 to BF, and CD is none.
        QTest::newRow("Windows-1256 Arabic")
            << QByteArray("name,phone\n\xC3\xCD\xE3\xCF,0933\n") << encoding.arg(2);
        // D8 B9 and D9 84 are whole letters; the last D9 lacks its second byte.
        QTest::newRow("UTF-8 cut short at the end")
            << QByteArray("name\n\xD8\xB9\xD9\x84\xD9") << encoding.arg(2);
        QTest::newRow("UTF-16 without its mark")
            << utf16("name\nعلي\n", QStringEncoder::Utf16LE).mid(2) << encoding.arg(1);
        // Headings are compared without regard to case, and the message gives the lower-case name.
        QTest::newRow("a column named twice") << QByteArray("name,phone,Name\nعلي,0933,سامي\n")
                                              << "السطر 1: العمود «name» مكرر في العناوين.";
        // Both headings stand for the same field, so together they count as a repeat.
        QTest::newRow("birth and birth_date")
            << QByteArray("name;birth;birth_date\nعلي;1990-01-01;40\n")
            << "السطر 1: العمود «birth_date» مكرر في العناوين.";
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        try {
            (void)PatientImport::read(bytes, kToday);
            // Without this, a read that throws nothing would end the test with no check made.
            QFAIL("the file was read");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    // Texts a spreadsheet would run get an apostrophe; numbers, stored or typed with their
    // sign (a phone with its country code), stay numbers.
    void exportCells_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("=") << QVariant("=1+2") << "'=1+2";
        // Quotes in the text are doubled and the cell is quoted. The apostrophe goes inside the
        // outer quotes, since it must be the first character of the value once the cell is read.
        QTest::newRow("= with quotes") << QVariant("=HYPERLINK(\"http://x\",\"a\")")
                                       << "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\"";
        QTest::newRow("+ formula") << QVariant("+1+cmd|' /C calc'!A0") << "'+1+cmd|' /C calc'!A0";
        // Begins like a negative number but is not one as a whole, so the sign alone does not
        // decide.
        QTest::newRow("- formula") << QVariant("-2+3") << "'-2+3";
        QTest::newRow("@") << QVariant("@SUM(A1:A9)") << "'@SUM(A1:A9)";
        QTest::newRow("tab") << QVariant("\t=1") << "'\t=1";
        // A carriage return also needs the cell quoted, which the tab above does not.
        QTest::newRow("carriage return") << QVariant("\r=1") << "\"'\r=1\"";
        // The blanks keep it from being a number, so it is treated as text; the same kind of phone
        // written without them passes unchanged.
        QTest::newRow("phone with blanks") << QVariant("+963 933 123") << "'+963 933 123";
        QTest::newRow("stored negative number") << QVariant(-5) << "-5";
        QTest::newRow("phone with country code") << QVariant("+963933123456") << "+963933123456";
    }
    void exportCells() {
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        QCOMPARE(csvCell(value), cell);
    }
};

QTEST_APPLESS_MAIN(TestImportExport)
#include "tst_import_export.moc"

// The prescription and invoice documents built from stored rows: quantities, remainders,
// the parts of a prescription line and who signs it.
#include "clinic/core/print/clinic_docs.h"
#include "clinic_fixture.h"
#include "desk/core/util/money.h"
#include "test_support.h"

#include <QTest>

// Builds print documents from rows put in a fresh clinic database and compares their titles,
// lines, totals and notes with the expected Arabic texts. Invoice rows are inserted directly,
// which allows values that charging would not store, while the prescription goes through
// prescribe() as in normal use. invoiceDoc and prescriptionDoc take the clinic and the id of an
// invoice or a visit, and the PrintDoc they return is also what docName makes a file name from.
// The naming rules are checked separately on documents filled in by hand, with no database.
class TestPrintDocs final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void invoiceLinesAndTotals_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("discount");
        // The detail is the "quantity × price" text beside a line. It is empty when the quantity
        // is one.
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("labels");
        // 2.6 rounds to 3 (charge keeps whole quantities; an older row may not).
        QTest::newRow("one, paid in full")
            << 1.0 << 1500.0 << 0.0 << QString() << QStringList{"المدفوع (نقداً)", "الإجمالي"};
        // Rounding touches the shown quantity, not the money: the total stays 2.6 × 1500 = 3900,
        // so 2900 is left after the 1000 paid and the remainder label appears.
        QTest::newRow("2.6 shows 3, part paid")
            << 2.6 << 1000.0 << 0.0 << QStringLiteral("3 × 1,500")
            << QStringList{"المدفوع (نقداً)", "الباقي", "الإجمالي"};
        // With a discount the lines' sum comes first, then what was taken off it.
        QTest::newRow("discount") << 2.0 << 0.0 << 500.0 << QStringLiteral("2 × 1,500")
                                  << QStringList{"المجموع", "الحسم", "المدفوع (نقداً)", "الباقي",
                                                 "الإجمالي"};
    }
    void invoiceLinesAndTotals() {
        QFETCH(double, qty);
        QFETCH(double, paid);
        QFETCH(double, discount);
        QFETCH(QString, detail);
        QFETCH(QStringList, labels);
        ClinicFixture f;
        // The first patient of a new fixture gets file number 1, which the information line below
        // relies on.
        const QString pid = f.patient(QStringLiteral("سامر العلي"));
        // Written straight into the table, since charge() would not keep a quantity of 2.6.
        // Subtotal, discount and total must therefore be worked out here and agree with each
        // other.
        const QString id = f.db().insert("cl_invoices", {{"number", 12},
                                                         {"patient_id", pid},
                                                         {"subtotal", qty * 1500},
                                                         {"discount", discount},
                                                         {"total", qty * 1500 - discount},
                                                         {"paid", paid},
                                                         {"method", "cash"},
                                                         {"issued_at", "2025-01-05 09:00:00"}});
        f.db().insert("cl_invoice_lines", {{"id", "l1"},
                                           {"invoice_id", id},
                                           {"name", "معاينة"},
                                           {"qty", qty},
                                           {"price", 1500},
                                           {"total", qty * 1500}});
        const PrintDoc doc = printing::invoiceDoc(*f.clinic, id);
        QCOMPARE(doc.title, QStringLiteral("فاتورة"));
        QCOMPARE(doc.number, QStringLiteral("12"));
        QCOMPARE(doc.info, QStringLiteral("المريض: سامر العلي — ملف 1"));
        QCOMPARE(doc.lines.size(), 1);
        QCOMPARE(doc.lines.first().detail, detail);
        QStringList got;
        for (const auto& [label, amount] : doc.totals)
            got << label;
        // Compares the order as well as the labels: the sum and the discount come first when there
        // is one, and the total closes the list.
        QCOMPARE(got, labels);
        // With a discount the first amount is the sum before it and the last is what remains to be
        // charged, 3,000 and 2,500 for the row above. Without one there is no separate sum to look
        // at.
        if (discount > 0) {
            QCOMPARE(doc.totals.at(0).second, Money::fmt(qty * 1500));
            QCOMPARE(doc.totals.last().second, Money::fmt(qty * 1500 - discount));
        }
        // Named for the file and the print job by document, number and patient.
        QCOMPARE(docName(doc), QStringLiteral("فاتورة 12 - سامر العلي"));
    }

    void documentNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        // The subject has two blanks between its words and the name has one: runs of blanks are
        // collapsed.
        QTest::newRow("all three") << "وصفة طبية"
                                   << "7"
                                   << "ريم  حداد"
                                   << "وصفة طبية 7 - ريم حداد";
        // A missing number takes its blank with it, and a missing subject takes the dash, so no
        // stray separators are left in the name.
        QTest::newRow("no number") << "خطة العلاج"
                                   << ""
                                   << "ريم"
                                   << "خطة العلاج - ريم";
        QTest::newRow("no patient") << "تجربة طباعة"
                                    << "1"
                                    << ""
                                    << "تجربة طباعة 1";
        // Characters a file system refuses, and a trailing dot.
        QTest::newRow("refused characters") << "فاتورة"
                                            << "3"
                                            << "أحمد/علي: \"الصغير\"?."
                                            << "فاتورة 3 - أحمد علي الصغير";
        // With nothing to build from, a fixed word keeps the file name from being empty.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "document";
    }
    void documentNames() {
        QFETCH(QString, title);
        QFETCH(QString, number);
        QFETCH(QString, subject);
        QFETCH(QString, name);
        PrintDoc doc;
        doc.title = title;
        doc.number = number;
        doc.subject = subject;
        QCOMPARE(docName(doc), name);
    }

    // 10.0005 less 10 leaves 0.0005, far below a cent. A plain test for "greater than zero" would
    // print a remainder of nothing, so the totals must hold just the paid amount and the total.
    void aTinyRemainderIsNoRemainder() {
        ClinicFixture f(QStringLiteral("owner"), QStringLiteral("USD"));
        const QString id = f.db().insert(
            "cl_invoices", {{"number", 1}, {"total", 10.0005}, {"paid", 10}, {"method", "card"}});
        const PrintDoc doc = printing::invoiceDoc(*f.clinic, id);
        // The invoice has no patient and no lines. The document is still built, with an empty name
        // and file number 0.
        QCOMPARE(doc.info, QStringLiteral("المريض:  — ملف 0"));
        QCOMPARE(doc.totals.size(), 2);
        QCOMPARE(doc.totals.first().first, QStringLiteral("المدفوع (بطاقة)"));
    }

    void prescriptionSectionsAndSignature() {
        ClinicFixture f;
        const QString pid = f.clinic->savePatient({{"name", "ريم"}, {"birth_date", "1990-01-01"}});
        // No member has the id 999, which sets up the check of the signature at the end.
        const QString visit = f.db().insert("cl_visits", {{"patient_id", pid},
                                                          {"doctor_id", 999},
                                                          {"status", "open"},
                                                          {"started_at", "2025-01-05 09:00:00"},
                                                          {"diagnosis", "التهاب بلعوم"},
                                                          {"follow_up_on", "2025-01-12"}});
        // The visit exists but has no prescription yet, and that is an error, not an empty
        // document.
        QVERIFY_THROWS_EXCEPTION(ClinicError, printing::prescriptionDoc(*f.clinic, visit));
        // The three medicines cover the ways a line can be filled: two parts to join, none at all,
        // and instructions alone.
        f.clinic->prescribe(*f.db().find("cl_visits", visit),
                            {{{"name", "Amoxicillin 500"}, {"dose", "حبة"}, {"duration", "7 أيام"}},
                             {{"name", "Paracetamol"}},
                             {{"name", "Ibuprofen"}, {"instructions", "بعد الطعام"}}},
                            QStringLiteral("راحة"));
        const PrintDoc doc = printing::prescriptionDoc(*f.clinic, visit);
        QCOMPARE(doc.title, QStringLiteral("وصفة طبية"));
        QCOMPARE(doc.number, QStringLiteral("1"));
        QCOMPARE(docName(doc), QStringLiteral("وصفة طبية 1 - ريم"));
        // The patient's age depends on the day the test runs, so the text is compared up to it and
        // after it, but not the number itself.
        QVERIFY(doc.info.startsWith(QStringLiteral("المريض: ريم — ")));
        QVERIFY(doc.info.endsWith(QStringLiteral(" سنة\nالتشخيص: التهاب بلعوم")));
        QCOMPARE(doc.sections.size(), 3);
        QCOMPARE(doc.sections.at(0).first, QStringLiteral("℞ Amoxicillin 500"));
        QCOMPARE(doc.sections.at(0).second, QStringList{QStringLiteral("حبة — 7 أيام")});
        // A medicine with a name alone keeps its section, with an empty list under it and no blank
        // line.
        QCOMPARE(doc.sections.at(1).second, QStringList{});
        QCOMPARE(doc.sections.at(2).second, QStringList{QStringLiteral("بعد الطعام")});
        // The doctor is not a member: the signed-in user signs.
        QCOMPARE(doc.note, QStringLiteral("راحة\nالمراجعة: 2025/01/12\nالطبيب: سارة"));
        QVERIFY(doc.lines.isEmpty() && doc.totals.isEmpty());
    }
};

// The fixture, its database and the documents work here without an application object.
QTEST_APPLESS_MAIN(TestPrintDocs)
#include "tst_print_docs.moc"

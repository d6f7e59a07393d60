// Digit folding, drug-name normalisation and skeletons in both scripts, Arabic counted
// phrases.
#include "desk/core/util/drug_search.h"
#include "desk/core/util/plural.h"
#include "desk/core/util/text.h"

#include <QTest>

// Checks the text folding that search relies on and the wording of Arabic counts, comparing
// literal inputs with exact expected strings. Two cases are table-driven: a slot ending in _data
// fills rows, and Qt Test runs the slot of the same name once per row, with QFETCH reading the
// columns by name. The other slots compare directly. No state is shared between the slots, so they
// can run in any order.
class TestText final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void latinDigits() {
        QCOMPARE(util::latinDigits(QStringLiteral("٣٥٠ ملغ")), QStringLiteral("350 ملغ"));
        // These are the extended Arabic-Indic digits (U+06F0 on), separate code points from the
        // U+0660 range above though some look identical, so both ranges need folding.
        QCOMPARE(util::latinDigits(QStringLiteral("۳۵۰")), QStringLiteral("350"));
        QCOMPARE(util::latinDigits(QStringLiteral("a1-٩")), QStringLiteral("a1-9"));
    }

    void normalizeFoldsSpellingVariants() {
        QCOMPARE(DrugSearch::normalize(QStringLiteral("إيبوبروفين")),
                 DrugSearch::normalize(QStringLiteral("ايبوبروفين")));
        // fatha, shadda and tatweel go; several blanks become one
        QCOMPARE(DrugSearch::normalize(QStringLiteral("  سَـكّر   مُرّ ")), QStringLiteral("سكر مر"));
        // Final letters fold too: teh marbuta becomes heh, and below alef maksura becomes yeh and
        // a hamza on waw or yeh leaves the bare letter.
        QCOMPARE(DrugSearch::normalize(QStringLiteral("حبة")), QStringLiteral("حبه"));
        QCOMPARE(DrugSearch::normalize(QStringLiteral("مستشفى ؤئ")), QStringLiteral("مستشفي وي"));
        QCOMPARE(DrugSearch::normalize(QStringLiteral("Panadol ٥٠٠")),
                 QStringLiteral("panadol 500"));
        // A no-break space next to an em space still yields one blank, and the blanks at both ends
        // go, including the paragraph separator.
        QCOMPARE(DrugSearch::normalize(QStringLiteral("\u00A0سَـكّر\u00A0\u2003مُرّ\u2029")),
                 QStringLiteral("سكر مر"));
    }

    void skeleton_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("skeleton");
        QTest::newRow("Paracetamol") << "Paracetamol"
                                     << "brstml";
        // The pair ph becomes f, while a p alone becomes b as in Paracetamol; g becomes j.
        QTest::newRow("Phenergan") << "Phenergan"
                                   << "fnrjn";
        // x gives ks and the soft c gives s; equal neighbours then merge, so m-ks-s-l-l-n ends as
        // mksln.
        QTest::newRow("Amoxicillin") << "Amoxicillin"
                                     << "mksln";
        QTest::newRow("Ibuprofen") << "Ibuprofen"
                                   << "brfn";
        QTest::newRow("Augmentin 1g") << "Augmentin 1g"
                                      << "jmntn 1j";
        // The Arabic spelling must give the same skeleton as the Latin one above, so that a name
        // typed in either script finds the other.
        QTest::newRow("arabic paracetamol") << QStringLiteral("باراسيتامول") << "brstml";
        QTest::newRow("arabic ibuprofen") << QStringLiteral("ايبوبروفين") << "brfn";
        QTest::newRow("arabic with hamza") << QStringLiteral("إيبوبروفين") << "brfn";
        QTest::newRow("vowels only") << "aeiou ea"
                                     << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        // Merging applies to digits as well, so 500 becomes 50, and no blank is put between
        // letters and digits.
        QTest::newRow("arabic with latin digits") << QStringLiteral("بنادول500") << "bndl50";
        QTest::newRow("arabic-indic digits") << QStringLiteral("اموكسيل ٥٠٠") << "mksl 50";
        // Blanks pasted from documents and web pages split words like ASCII ones.
        QTest::newRow("no-break space") << QStringLiteral("Panadol\u00A0Extra") << "bndl kstr";
        QTest::newRow("narrow no-break space") << QStringLiteral("اموكسيل\u202F٥٠٠") << "mksl 50";
        QTest::newRow("ideographic and em spaces")
            << QStringLiteral("\u3000Augmentin\u2003\u2009 1g\u00A0") << "jmntn 1j";
        QTest::newRow("zero-width space") << QStringLiteral("Panadol\u200BExtra") << "bndl kstr";
    }
    void skeleton() {
        QFETCH(QString, text);
        QFETCH(QString, skeleton);
        QCOMPARE(DrugSearch::skeleton(text), skeleton);
    }

    void counted_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("seconds");
        // The Arabic literals are UTF-8, hence fromUtf8; each row is named after its number.
        const auto row = [](qint64 n, const char* changes, const char* seconds) {
            QTest::addRow("%lld", n)
                << n << QString::fromUtf8(changes) << QString::fromUtf8(seconds);
        };
        row(0, "0 تغيير", "0 ثانية");
        row(1, "تغيير واحد", "ثانية واحدة");
        row(2, "تغييران", "ثانيتين");
        row(3, "3 تغييرات", "3 ثوانٍ");
        row(10, "10 تغييرات", "10 ثوانٍ");
        row(11, "11 تغييرًا", "11 ثانية");
        row(29, "29 تغييرًا", "29 ثانية");
        row(99, "99 تغييرًا", "99 ثانية");
        row(100, "100 تغيير", "100 ثانية");
        // Only 2 itself takes the dual without a numeral. Larger numbers follow their last two
        // digits: 102 reads like 100, 103 like 3 and 111 like 11.
        row(102, "102 تغيير", "102 ثانية");
        row(103, "103 تغييرات", "103 ثوانٍ");
        row(111, "111 تغييرًا", "111 ثانية");
        row(1000, "1000 تغيير", "1000 ثانية");
    }
    void counted() {
        QFETCH(qint64, n);
        QFETCH(QString, changes);
        QFETCH(QString, seconds);
        QCOMPARE(util::changesCount(n), changes);
        QCOMPARE(util::secondsCount(n), seconds);
    }

    void hasArabic() {
        QVERIFY(DrugSearch::hasArabic(QStringLiteral("abc بنادول")));
        QVERIFY(!DrugSearch::hasArabic(QStringLiteral("Panadol 500")));
    }

    // The one folding of stored keys and typed searches, for patients and drugs alike: a
    // zero-width space pasted from a document splits words as a blank does.
    void searchKeyFoldsAsTyped() {
        QCOMPARE(util::searchKey(QStringLiteral(" أمـوكسي  ئ ٱ ")), QStringLiteral("اموكسي ي ا"));
        QCOMPARE(util::searchKey(QStringLiteral("بَنادول ١٠٠ ملغ")),
                 QStringLiteral("بنادول 100 ملغ"));
        // U+200B is a format character that QChar::isSpace does not count as a space, so it needs
        // handling of its own; the trailing one must leave no blank.
        QCOMPARE(util::searchKey(QStringLiteral("سامر\u200Bالحلبي\u200B")),
                 QStringLiteral("سامر الحلبي"));
        QCOMPARE(util::searchKey(QStringLiteral("PANADOL ۵۰۰")), QStringLiteral("panadol 500"));
    }

    void catalogueColumns() {
        const QVariantMap entry{{"trade_name", "Panadol"},
                                {"name", "ignored"},
                                {"generic_name", QStringLiteral("باراسيتامول")},
                                {"manufacturer", "GSK"},
                                {"form_label", QStringLiteral("أقراص")},
                                {"barcode", "123"}};
        // The trade name wins over name, which does not appear at all; each part is folded and
        // joined in this fixed order.
        QCOMPARE(DrugSearch::searchOf(entry), QStringLiteral("panadol باراسيتامول gsk اقراص 123"));
        // Only the trade and generic names enter the skeleton key, not the maker, form or barcode.
        QCOMPARE(DrugSearch::skeyOf(entry), QStringLiteral("bndl brstml"));
        QVariantMap arabic = entry;
        arabic.insert(QStringLiteral("name_ar"), QStringLiteral("بنادول"));
        QVERIFY(DrugSearch::searchOf(arabic).endsWith(QStringLiteral(" 123 بنادول")));
        QVariantMap given = entry;
        given.insert(QStringLiteral("search_key"), QStringLiteral("custom"));
        // A search_key already in the entry is returned as it stands; a skeleton would have lost
        // its vowels.
        QCOMPARE(DrugSearch::skeyOf(given), QStringLiteral("custom"));
    }
};

// Runs without an application object, so a slot added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"

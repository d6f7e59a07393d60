// Digit folding, drug-name normalisation and skeletons in both scripts.
#include "desk/core/util/drug_search.h"
#include "desk/core/util/text.h"

#include <QTest>

class TestText final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void latinDigits() {
        QCOMPARE(util::latinDigits(QStringLiteral("٣٥٠ ملغ")), QStringLiteral("350 ملغ"));
        QCOMPARE(util::latinDigits(QStringLiteral("۳۵۰")), QStringLiteral("350"));
        QCOMPARE(util::latinDigits(QStringLiteral("a1-٩")), QStringLiteral("a1-9"));
    }

    void normalizeFoldsSpellingVariants() {
        QCOMPARE(DrugSearch::normalize(QStringLiteral("إيبوبروفين")),
                 DrugSearch::normalize(QStringLiteral("ايبوبروفين")));
        // fatha, shadda and tatweel go; several blanks become one
        QCOMPARE(DrugSearch::normalize(QStringLiteral("  سَـكّر   مُرّ ")), QStringLiteral("سكر مر"));
        QCOMPARE(DrugSearch::normalize(QStringLiteral("حبة")), QStringLiteral("حبه"));
        QCOMPARE(DrugSearch::normalize(QStringLiteral("مستشفى ؤئ")), QStringLiteral("مستشفي وي"));
        QCOMPARE(DrugSearch::normalize(QStringLiteral("Panadol ٥٠٠")),
                 QStringLiteral("panadol 500"));
    }

    void skeleton_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("skeleton");
        QTest::newRow("Paracetamol") << "Paracetamol"
                                     << "brstml";
        QTest::newRow("Phenergan") << "Phenergan"
                                   << "fnrjn";
        QTest::newRow("Amoxicillin") << "Amoxicillin"
                                     << "mksln";
        QTest::newRow("Ibuprofen") << "Ibuprofen"
                                   << "brfn";
        QTest::newRow("Augmentin 1g") << "Augmentin 1g"
                                      << "jmntn 1j";
        QTest::newRow("arabic paracetamol") << QStringLiteral("باراسيتامول") << "brstml";
        QTest::newRow("arabic ibuprofen") << QStringLiteral("ايبوبروفين") << "brfn";
        QTest::newRow("arabic with hamza") << QStringLiteral("إيبوبروفين") << "brfn";
        QTest::newRow("vowels only") << "aeiou ea"
                                     << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("arabic with latin digits") << QStringLiteral("بنادول500") << "bndl50";
        QTest::newRow("arabic-indic digits") << QStringLiteral("اموكسيل ٥٠٠") << "mksl 50";
    }
    void skeleton() {
        QFETCH(QString, text);
        QFETCH(QString, skeleton);
        QCOMPARE(DrugSearch::skeleton(text), skeleton);
    }

    void hasArabic() {
        QVERIFY(DrugSearch::hasArabic(QStringLiteral("abc بنادول")));
        QVERIFY(!DrugSearch::hasArabic(QStringLiteral("Panadol 500")));
    }

    void foldDiffersFromNormalize() {
        // fold keeps hamza-on-yeh, tatweel and inner double blanks, and leaves alef wasla.
        QCOMPARE(util::fold(QStringLiteral(" أمـوكسي  ئ ٱ ")), QStringLiteral("امـوكسي  ئ ٱ"));
        QCOMPARE(util::fold(QStringLiteral("بَنادول ١٠٠ ملغ")), QStringLiteral("بنادول 100 ملغ"));
        QCOMPARE(util::fold(QStringLiteral("PANADOL")), QStringLiteral("panadol"));
    }

    void catalogueColumns() {
        const QVariantMap entry{{"trade_name", "Panadol"},
                                {"name", "ignored"},
                                {"generic_name", QStringLiteral("باراسيتامول")},
                                {"manufacturer", "GSK"},
                                {"form_label", QStringLiteral("أقراص")},
                                {"barcode", "123"}};
        QCOMPARE(DrugSearch::searchOf(entry), QStringLiteral("panadol باراسيتامول gsk اقراص 123"));
        QCOMPARE(DrugSearch::skeyOf(entry), QStringLiteral("bndl brstml"));
        QVariantMap arabic = entry;
        arabic.insert(QStringLiteral("name_ar"), QStringLiteral("بنادول"));
        QVERIFY(DrugSearch::searchOf(arabic).endsWith(QStringLiteral(" 123 بنادول")));
        QVariantMap given = entry;
        given.insert(QStringLiteral("search_key"), QStringLiteral("custom"));
        QCOMPARE(DrugSearch::skeyOf(given), QStringLiteral("custom"));
    }
};

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"

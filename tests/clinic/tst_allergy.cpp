// The allergy check of a prescription line as a table: recorded allergies in both scripts
// and their spelling variants against drug names and catalogue ingredients, classes of drugs,
// the items of a record, and what must not warn; then the repository's reading of the
// catalogue and of the clinic's own classes.
#include "clinic/core/repo/allergy_rule.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>

namespace {
// The warning without the directional isolates around Latin text, for readable tables.
QString plain(QString text) {
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}
} // namespace

class TestAllergy final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void check_data() {
        QTest::addColumn<QString>("allergies");
        QTest::addColumn<QString>("drug");
        QTest::addColumn<QString>("ingredients");
        QTest::addColumn<QString>("warning"); // empty: no warning

        // The class, however the file writes it.
        QTest::newRow("penicillin class, amoxicillin combination")
            << "البنسلين"
            << "Amoclav 625 mg"
            << "Amoxicillin + Clavulanic acid"
            << "⚠ تحسس مسجّل: البنسلين — أموكسيسيلين من البنسلينات";
        QTest::newRow("hamza-less and joined to the article by ب")
            << "تحسس بالبنسيلين"
            << "Amoxil 500 mg"
            << "Amoxicillin"
            << "⚠ تحسس مسجّل: تحسس بالبنسيلين — أموكسيسيلين من البنسلينات";
        QTest::newRow("Latin plural, any case")
            << "PENICILLINS"
            << "Unasyn"
            << "Ampicillin + Sulbactam"
            << "⚠ تحسس مسجّل: PENICILLINS — أمبيسيلين من البنسلينات";
        QTest::newRow("second item of a list joined by و")
            << "الغبار والبنسلين"
            << "Flucloxin"
            << "Flucloxacillin"
            << "⚠ تحسس مسجّل: البنسلين — فلوكلوكساسيلين من البنسلينات";
        QTest::newRow("item after an Arabic comma")
            << "اللاتكس، سلفا"
            << "Bactrim"
            << "Sulfamethoxazole + Trimethoprim"
            << "⚠ تحسس مسجّل: سلفا — سلفاميثوكسازول من السلفوناميدات";
        QTest::newRow("the class name in the drug's own name, no catalogue row")
            << "البنسلين"
            << "Benzathine benzylpenicillin 1.2 MU"
            << ""
            << "⚠ تحسس مسجّل: البنسلين — بنزيل بنسلين من البنسلينات";
        QTest::newRow("a free-text line in Arabic")
            << "penicillin"
            << "أموكسيسيلين 500"
            << ""
            << "⚠ تحسس مسجّل: penicillin — أموكسيسيلين من البنسلينات";
        QTest::newRow("another member of the class")
            << "أموكسيسيلين"
            << "Ampicillin 500 mg"
            << "Ampicillin"
            << "⚠ تحسس مسجّل: أموكسيسيلين — أمبيسيلين من البنسلينات";
        QTest::newRow("cephalosporins") << "السيفالوسبورينات"
                                        << "Rocephin 1 g"
                                        << "Ceftriaxone"
                                        << "⚠ تحسس مسجّل: السيفالوسبورينات — سيفترياكسون من "
                                           "السيفالوسبورينات";
        QTest::newRow("aspirin warns for another NSAID")
            << "الأسبرين"
            << "Brufen 400 mg"
            << "Ibuprofen"
            << "⚠ تحسس مسجّل: الأسبرين — إيبوبروفين من مضادات الالتهاب غير الستيروئيدية";

        // The ingredient itself, across scripts and spellings.
        QTest::newRow("the ingredient in Arabic against the Latin catalogue")
            << "إيبوبروفين"
            << "Brufen 400 mg"
            << "Ibuprofen"
            << "⚠ تحسس مسجّل: إيبوبروفين — الدواء يحتوي إيبوبروفين";
        QTest::newRow("hamza and marks folded")
            << "ايبُوبروفين"
            << "Brufen"
            << "Ibuprofen"
            << "⚠ تحسس مسجّل: ايبُوبروفين — الدواء يحتوي إيبوبروفين";
        QTest::newRow("an ingredient no class knows")
            << "metronidazole"
            << "Flagyl 500 mg"
            << "Metronidazole"
            << "⚠ تحسس مسجّل: metronidazole — الدواء يحتوي Metronidazole";
        QTest::newRow("the second ingredient of a combination by its main word")
            << "clavulanic"
            << "Augmentin 1 g"
            << "Amoxicillin + Clavulanic acid"
            << "⚠ تحسس مسجّل: clavulanic — الدواء يحتوي Clavulanic acid";
        QTest::newRow("the drug's trade name")
            << "Augmentin"
            << "Augmentin 1 g"
            << "Amoxicillin + Clavulanic acid"
            << "⚠ تحسس مسجّل: Augmentin — الدواء يحتوي أموكسيسيلين";

        // What must not warn.
        QTest::newRow("no allergy recorded") << ""
                                             << "Amoxil"
                                             << "Amoxicillin"
                                             << "";
        QTest::newRow("another class") << "البنسلين"
                                       << "Rocephin"
                                       << "Ceftriaxone"
                                       << "";
        QTest::newRow("a salt shared with the allergy is not the drug") << "sodium valproate"
                                                                        << "Voltaren"
                                                                        << "Diclofenac sodium"
                                                                        << "";
        QTest::newRow("an allergy to a food") << "الفول السوداني"
                                              << "Panadol"
                                              << "Paracetamol"
                                              << "";
        QTest::newRow("a word that merely starts like a class") << "penicillium mould"
                                                                << "Amoxil"
                                                                << "Amoxicillin"
                                                                << "";
        QTest::newRow("a standalone و between items")
            << "الغبار و الأسبرين"
            << "Voltaren 50 mg"
            << "Diclofenac sodium"
            << "⚠ تحسس مسجّل: الأسبرين — ديكلوفيناك من مضادات الالتهاب غير الستيروئيدية";
    }
    void check() {
        QFETCH(QString, allergies);
        QFETCH(QString, drug);
        QFETCH(QString, ingredients);
        QFETCH(QString, warning);
        const auto match = AllergyRule::check(drug, ingredients, allergies);
        QCOMPARE(match ? plain(AllergyRule::warningText(*match)) : QString(), warning);
    }

    // Latin words inside the Arabic warning are isolated so they keep their order.
    void latinIsIsolated() {
        const auto match = AllergyRule::check("Flagyl", "Metronidazole", "metronidazole");
        QVERIFY(match);
        QCOMPARE(AllergyRule::warningText(*match),
                 QString("⚠ تحسس مسجّل: \u2068metronidazole\u2069 — الدواء يحتوي "
                         "\u2068Metronidazole\u2069"));
    }

    // The repository reads the ingredients from the catalogue by the line's drug, or by the
    // trade name a typed line starts with, and knows the clinic's own classes.
    void repositoryReadsTheCatalogueAndTheClinicsClasses() {
        const QJsonObject settings{
            {"allergy_classes",
             QJsonArray{
                 // A class of its own: local anaesthetics of the amide group.
                 QJsonObject{{"label", "مخدرات موضعية أميدية"},
                             {"names", QJsonArray{"المخدر الموضعي"}},
                             {"ingredients", QJsonArray{QJsonArray{"lidocaine", "ليدوكائين"},
                                                        QJsonArray{"articaine", "أرتيكائين"}}}},
                 // A member added to a built-in class.
                 QJsonObject{{"label", "البنسلينات"},
                             {"ingredients", QJsonArray{QJsonArray{"temocillin", "تيموسيلين"}}}},
                 // Without a label: skipped.
                 QJsonObject{{"names", QJsonArray{"x"}}}}}};
        ClinicFixture f("owner", "SYP", settings);
        f.db().exec("INSERT INTO drugs (id, name, generic_name) VALUES (?,?,?)",
                    {"d1", "Amoclav", "Amoxicillin + Clavulanic acid"});
        f.db().exec("INSERT INTO drugs (id, name, generic_name) VALUES (?,?,?)",
                    {"d2", "Ubistesin", "Articaine + Epinephrine"});

        const auto text = [&f](const QString& allergies, const Row& line) {
            const auto m = f.clinic->allergyMatch(allergies, line);
            return m ? plain(AllergyRule::warningText(*m)) : QString();
        };
        // By the chosen drug: the name on the line says nothing of amoxicillin.
        QCOMPARE(text("البنسلين", {{"drug_id", "d1"}, {"name", "Amoclav 625 mg"}}),
                 QString("⚠ تحسس مسجّل: البنسلين — أموكسيسيلين من البنسلينات"));
        // Typed without choosing: the catalogue's drug of that trade name.
        QCOMPARE(text("البنسلين", {{"name", "Amoclav 1 g"}}),
                 QString("⚠ تحسس مسجّل: البنسلين — أموكسيسيلين من البنسلينات"));
        // The clinic's class and its addition to the penicillins.
        QCOMPARE(text("المخدر الموضعي", {{"drug_id", "d2"}, {"name", "Ubistesin"}}),
                 QString("⚠ تحسس مسجّل: المخدر الموضعي — أرتيكائين من مخدرات موضعية أميدية"));
        QCOMPARE(text("بنسلين", {{"name", "Negaban (temocillin)"}}),
                 QString("⚠ تحسس مسجّل: بنسلين — تيموسيلين من البنسلينات"));
        QCOMPARE(f.clinic->allergyClasses().size(), AllergyRule::builtInClasses().size() + 1);
        // No allergy, an empty line, an unknown drug with an innocent name.
        QCOMPARE(text("", {{"drug_id", "d1"}, {"name", "Amoclav"}}), QString());
        QCOMPARE(text("البنسلين", {{"name", ""}}), QString());
        QCOMPARE(text("البنسلين", {{"drug_id", "missing"}, {"name", "Panadol"}}), QString());
    }

    // A doctor keeps the clinic's classes in the workspace settings, to be sent; a malformed
    // entry or another role changes nothing.
    void theClinicKeepsItsOwnClasses() {
        ClinicFixture f;
        const QJsonArray mine{QJsonObject{{"label", "مخدرات موضعية"},
                                          {"ingredients", QJsonArray{QJsonArray{"lidocaine"}}}}};
        f.clinic->setAllergyClasses(mine);
        QCOMPARE(f.clinic->allergyClasses().size(), AllergyRule::builtInClasses().size() + 1);
        QCOMPARE(f.clinic->allergyClasses().last().label, QString("مخدرات موضعية"));
        const auto pending = f.db().getJson("workspace_changes");
        QVERIFY(pending);
        QCOMPARE(pending->value("settings").toObject().value("allergy_classes").toArray(), mine);
        QVERIFY(f.clinic->allergyMatch("lidocaine", {{"name", "Xylocaine (lidocaine)"}}));

        for (const QJsonArray& bad :
             {QJsonArray{QJsonObject{{"names", QJsonArray{"x"}}}},
              QJsonArray{QJsonObject{{"label", "صنف"}}}, QJsonArray{QJsonValue("نص")}}) {
            QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->setAllergyClasses(bad));
            QCOMPARE(f.clinic->allergyClasses().last().label, QString("مخدرات موضعية"));
        }
        ClinicFixture reception("reception");
        QVERIFY_THROWS_EXCEPTION(ClinicError, reception.clinic->setAllergyClasses(mine));
        QCOMPARE(reception.clinic->allergyClasses().size(), AllergyRule::builtInClasses().size());

        // The built-in table in the same form, names and spellings kept.
        const QJsonArray table = AllergyRule::toJson(AllergyRule::builtInClasses());
        QCOMPARE(AllergyRule::withAdditions({}).size(), table.size());
        QCOMPARE(table.first().toObject().value("label").toString(), QString("البنسلينات"));
        QVERIFY(table.first()
                    .toObject()
                    .value("ingredients")
                    .toArray()
                    .contains(QJsonArray{"ampicillin", "أمبيسيلين", "أمبيسلين"}));
    }
};

QTEST_APPLESS_MAIN(TestAllergy)
#include "tst_allergy.moc"

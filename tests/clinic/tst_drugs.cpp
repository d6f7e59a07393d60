// Drug suggestions: the indexed query gives the plain scan's rows in its order for every
// kind of text, folds the typed spellings like the stored ones, and its index follows the
// pull's writes, updates, deletions and a wipe.
#include "clinic/core/repo/drug_suggest.h"
#include "clinic_fixture.h"
#include "desk/core/util/drug_search.h"
#include "test_support.h"

#include <QTest>

namespace {
// Compares the drug suggestions with a plain scan over one shared catalogue of a few named drugs
// and 3100 filler rows. The table-driven comparison runs first on the untouched rows. After it the
// index is dropped and built again from the table, and last the rows are replaced, updated,
// deleted and wiped. QTest runs the slots in the order they are declared, so moving a writing test
// up would change the counts the earlier ones expect.
QStringList names(const Rows& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << util::s(r.value("name"));
    return out;
}

// Stores a drug the way the pull does (INSERT OR REPLACE with its search text).
void put(LocalDb& db, const QString& id, const QString& name, const QString& generic = {},
         const QString& form = {}, const QString& strength = {}) {
    // The strength gets its own column but is not handed to searchOf: the search text is made from
    // name, generic name and form label.
    const QVariantMap entry{{"name", name}, {"generic_name", generic}, {"form_label", form}};
    // When REPLACE removes the old row of the same id, SQLite fires delete triggers only with
    // recursive_triggers on. An index kept by triggers must cope with that, or the replaced text
    // would still be found.
    db.exec("INSERT OR REPLACE INTO drugs (id, name, generic_name, strength, form, form_label, "
            "search) VALUES (?,?,?,?,?,?,?)",
            {id, name, generic, strength, "tab", form, DrugSearch::searchOf(entry)});
}

// Dealt out by k % 4, so the second label goes to k = 1, 5, 9 and so on.
const QStringList kForms{"أقراص", "شراب", "Capsules", "حقن"};
} // namespace

class TestDrugs final : public QObject {
    Q_OBJECT

    std::unique_ptr<ClinicFixture> m_f;

    static void fill(LocalDb& db) {
        const QStringList named{"Amoxicillin", "Amoxil",     "Augmentin 1g",  "بروفين",
                                "باراسيتامول", "إيبوبروفين", "Panadol Extra", "مائي 100%",
                                "Zinc_ 50",    "ستربسلز"};
        // Odd k gets ibuprofen, which makes five rows (n1, n3, n5, n7, n9); the cases "bu" and
        // "ibuprof" count on exactly these.
        for (int k = 0; k < named.size(); ++k)
            put(db, QString("n%1").arg(k), named[k], k % 2 ? "ibuprofen" : "paracetamol",
                kForms[k % kForms.size()], "500 mg");
        // Has no form, so that "furosemide" closes the search text and "de" is its last two
        // letters.
        put(db, "end", "Lasix", "furosemide");
        // Enough common entries that two-letter texts take the walk in name order.
        for (int k = 0; k < 3100; ++k)
            put(db, QString("c%1").arg(k), QString("Drug %1 am").arg(k, 4, 10, QChar('0')), "",
                kForms[k % kForms.size()]);
    }

private Q_SLOTS:
    // One catalogue for the whole run; the tests that write to it come last.
    void initTestCase() {
        m_f = std::make_unique<ClinicFixture>();
        LocalDb& db = m_f->db();
        // One batch takes the 10 named rows, Lasix and the 3100 fillers, 3111 in all.
        db.batch([&](LocalDb::Tx&) { fill(db); });
    }
    void cleanupTestCase() { m_f.reset(); }
    // QTest calls init before each test function and each data row, but not before initTestCase,
    // so the filling above runs without it.
    void init() { testsupport::failOnWarnings(); }

    void sameAsThePlainScan_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("one letter gives none") << "a" << 0;
        // Thousands of rows match, yet 6 is expected: the list of suggestions stops there.
        QTest::newRow("two letters, common") << "am" << 6;
        // Found inside "ibuprofen", so a match may start in the middle of a word.
        QTest::newRow("two letters, rare") << "bu" << 5;
        QTest::newRow("two letters, at the very end of the text") << "de" << 1;
        QTest::newRow("two Arabic letters") << "با" << 1;
        QTest::newRow("three letters, common") << "dru" << 6;
        QTest::newRow("upper case typed") << "AMOX" << 2;
        QTest::newRow("hamza typed plain") << "ايبو" << 1;
        // The stored name has a yeh carrying a hamza; both it and the typed plain yeh must fold to
        // the same letter.
        QTest::newRow("stored hamza on yeh, typed plain") << "مايي" << 1;
        QTest::newRow("hamza on yeh typed as stored") << "مائي" << 1;
        QTest::newRow("Arabic-Indic digits") << "١٠٠%" << 1;
        QTest::newRow("form label") << "شراب" << 6;
        QTest::newRow("generic name") << "ibuprof" << 5;
        // In a LIKE pattern % and _ would match other characters as well. Taken literally, "0%"
        // finds only the name with 100% and "c_" only Zinc_.
        QTest::newRow("percent is a character") << "0%" << 1;
        QTest::newRow("underscore is a character") << "c_" << 1;
        QTest::newRow("quote") << "\"am" << 0;
        QTest::newRow("nothing matches") << "zqx" << 0;
        QTest::newRow("two letters, nothing matches") << "zq" << 0;
    }
    void sameAsThePlainScan() {
        QFETCH(QString, text);
        QFETCH(int, count);
        const Rows got = DrugSuggest::suggest(m_f->db(), text);
        QCOMPARE(names(got), names(DrugSuggest::plain(m_f->db(), text)));
        // Two queries that lose the same rows would still agree, so the size is also held against
        // a number worked out by hand.
        QCOMPARE(got.size(), count);
        QVERIFY(std::is_sorted(got.begin(), got.end(), [](const Row& a, const Row& b) {
            return util::s(a.value("name")) < util::s(b.value("name"));
        }));
    }

    void installFillsFromTheStoredCatalogue() {
        LocalDb& db = m_f->db();
        // The clinic goes first, while db stays usable; the new Clinic below then meets a filled
        // table without its index.
        m_f->clinic.reset();
        db.exec("DROP INDEX ix_drugs_name");
        db.exec("DROP TABLE drugs_fts_terms");
        db.exec("DROP TABLE drugs_fts");
        // These must be gone before the insert below: a trigger on drugs that wrote to the dropped
        // table would make it fail.
        for (const auto* t : {"drugs_fts_bi", "drugs_fts_ai", "drugs_fts_au", "drugs_fts_ad"})
            db.exec(QString("DROP TRIGGER ") + t);
        // Written while no trigger exists, so the new index can only learn of it by reading the
        // stored rows.
        put(db, "late", "Ventolin", "salbutamol");
        m_f->clinic = std::make_unique<Clinic>(*m_f->desk);
        // Asked before the index is known to be ready: the answers must already be complete, and
        // the same two questions are put again afterwards.
        QCOMPARE(names(DrugSuggest::suggest(db, "ventol")), QStringList{"Ventolin"});
        QCOMPARE(names(DrugSuggest::suggest(db, "amoxi")), (QStringList{"Amoxicillin", "Amoxil"}));
        // A catalogue of this size is indexed while the event loop turns.
        QTRY_VERIFY(DrugSuggest::ready(db));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM drugs_fts"),
                 db.scalar("SELECT COUNT(*) FROM drugs"));
        QCOMPARE(names(DrugSuggest::suggest(db, "ventol")), QStringList{"Ventolin"});
        QCOMPARE(names(DrugSuggest::suggest(db, "amoxi")), (QStringList{"Amoxicillin", "Amoxil"}));
    }

    void theIndexFollowsEveryWrite() {
        LocalDb& db = m_f->db();
        QCOMPARE(names(DrugSuggest::suggest(db, "amoxil")), QStringList{"Amoxil"});
        // The pull replaces a drug: the old text is gone, the new one found.
        put(db, "n1", "Flagyl", "metronidazole");
        QCOMPARE(names(DrugSuggest::suggest(db, "amoxil")), QStringList{});
        QCOMPARE(names(DrugSuggest::suggest(db, "flag")), QStringList{"Flagyl"});
        // Two letters as well as four, because short texts may be answered by a different route
        // than longer ones.
        QCOMPARE(names(DrugSuggest::suggest(db, "fl")), QStringList{"Flagyl"});
        // Only the search text changes and the name stays Flagyl, so "flag" finding nothing shows
        // that the match reads search and not name.
        db.exec("UPDATE drugs SET search = 'cipro' WHERE id = 'n1'");
        QCOMPARE(names(DrugSuggest::suggest(db, "flag")), QStringList{});
        QCOMPARE(names(DrugSuggest::suggest(db, "cipr")).size(), 1);
        db.exec("DELETE FROM drugs WHERE id = 'n1'");
        QCOMPARE(names(DrugSuggest::suggest(db, "cipr")), QStringList{});
        // Empties the shared catalogue, so no test that needs its rows can follow.
        db.wipe();
        QCOMPARE(names(DrugSuggest::suggest(db, "am")), QStringList{});
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM drugs_fts"), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestDrugs)
#include "tst_drugs.moc"

// A pulled page read from its text: every kind of value stored as it always was, rows and
// their lines replaced, local edits kept, and broken pages refused as a whole.
#include "desk/core/db/local_db.h"
#include "desk/core/desk/pulled_page.h"
#include "desk/core/schema/schema.h"
#include "test_support.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// JSON written with single quotes, for fixtures that read as JSON in the source.
QByteArray j(const char* text) {
    // Every single quote becomes a double one, so a quote inside a JSON string is written \\' in
    // the source: after the swap it stands as \" in the JSON. A fixture therefore cannot hold a
    // literal apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Reads `text` and stores every table's rows, as the pull does.
void storePage(LocalDb& db, const QByteArray& text) {
    // Returns void because QVERIFY leaves its function with a bare return.
    PulledPage page;
    QVERIFY(page.read(text));
    // The schema sets the order in which tables are stored, not the order of keys in the page.
    // Tables for which the page has no rows are passed over.
    for (const TableDef& t : Schema::forKind()) {
        const QList<std::uint32_t> rows = page.rowsOf(t.name);
        if (!rows.isEmpty()) page.store(db, t, rows);
    }
}

} // namespace

class TestPulledPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir so that on destruction the database goes first, while the directory
    // holding its file still exists.
    std::unique_ptr<LocalDb> m_db;

    // The single value `sql` selects.
    [[nodiscard]] QVariant cell(const QString& sql) const {
        // A null result means either that no row matched or that the column is NULL, so a test
        // expecting null must show by other means that the row exists. The query should select one
        // column, since only the first value of the first row is returned.
        const Rows rows = m_db->q(sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so the fixtures can
    // reuse ids such as 'p1' without meeting rows of an earlier case.
    void init() {
        testsupport::failOnWarnings();
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = LocalDb::openAt(m_dir->filePath(QStringLiteral("local.db")));
    }
    void cleanup() {
        // The database has to go before the directory: its file lies inside, and some platforms
        // refuse to delete an open file.
        m_db.reset();
        m_dir.reset();
    }

    // Text columns ("notes") and numeric ones ("balance") get each kind of JSON value.
    void valuesAreStoredAsBefore_data() {
        // "type" is the storage class as SQLite's typeof() names it, and "value" is what should be
        // read back.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        // Some callers pass the buffer of a temporary made by j(). It lives until the end of the
        // call, and QByteArray(json) copies it within that time.
        const auto row = [](const char* name, const char* column, const char* json,
                            const char* type, const QVariant& value) {
            QTest::newRow(name) << QString::fromLatin1(column) << QByteArray(json)
                                << QString::fromLatin1(type) << value;
        };
        row("plain text", "notes", j("'حساسية'"), "text", QStringLiteral("حساسية"));
        row("escapes", "notes", j("'q\\'b\\\\s\\n\\u0627\\ud83d\\ude00\\/'"), "text",
            QStringLiteral("q\"b\\s\nا\U0001F600/"));
        // Null and empty QStrings compare equal, so it is the "text" type that proves '' was not
        // turned into NULL.
        row("empty text", "notes", j("''"), "text", QString());
        // Nested values are stored as compact JSON with sorted keys, so 'a' moves ahead of 'b' and
        // the blanks go.
        row("object as Qt writes it", "notes", j("{ 'b': 2, 'a': [1, 'x'] }"), "text",
            QString::fromUtf8(j("{'a':[1,'x'],'b':2}")));
        // Numbers inside nested JSON are rewritten too: 1.50 comes out as 1.5, while the inner
        // null stays.
        row("list", "notes", j("[ 1.50 , {'z': null} ]"), "text",
            QString::fromUtf8(j("[1.5,{'z':null}]")));
        row("number in a text column", "notes", "12", "text", QStringLiteral("12"));
        // From here the column is numeric, and a number without a fractional part must land as an
        // integer however it is spelt: -0, 1.0 and 1e3 become 0, 1 and 1000.
        row("integer", "balance", "-250", "integer", -250);
        row("negative zero", "balance", "-0", "integer", 0);
        row("whole with a fraction", "balance", "1.0", "integer", 1);
        row("whole with an exponent", "balance", "1e3", "integer", 1000);
        row("fraction", "balance", "2.5", "real", 2.5);
        // Still below 2^53 = 9007199254740992, so a double holds it exactly. The next case is 2^53
        // + 1, which lies halfway between two doubles and rounds to the even one, 2^53.
        row("fifteen digits", "balance", "999999999999999", "integer", Q_INT64_C(999999999999999));
        // Beyond the exact range of a double: read as the double it rounds to.
        row("sixteen digits", "balance", "9007199254740993", "integer",
            Q_INT64_C(9007199254740992));
        row("true", "balance", "true", "integer", 1);
        row("false", "balance", "false", "integer", 0);
        row("null", "balance", "null", "null", QVariant());
    }
    void valuesAreStoredAsBefore() {
        QFETCH(QString, column);
        QFETCH(QByteArray, json);
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        // Only the left part goes through j(), because the value is already finished JSON. For the
        // "integer" case the page is {"rows": {"cl_patients": [{"id": "p1", "balance": -250}]}}.
        storePage(*m_db, j("{'rows': {'cl_patients': [{'id': 'p1', '") + column.toLatin1() +
                             "\": " + json + "}]}}");
        // The type is compared first because the conversions below are lenient: a real 1000.0
        // would also pass toLongLong(). For the null case this line also proves that the row
        // exists, as typeof() would otherwise yield nothing.
        QCOMPARE(cell("SELECT typeof(" + column + ") FROM cl_patients WHERE id = 'p1'").toString(),
                 type);
        const QVariant stored = cell("SELECT " + column + " FROM cl_patients WHERE id = 'p1'");
        if (type == QLatin1String("null"))
            QVERIFY(stored.isNull());
        else if (type == QLatin1String("text"))
            QCOMPARE(stored.toString(), value.toString());
        else if (type == QLatin1String("integer"))
            QCOMPARE(stored.toLongLong(), value.toLongLong());
        else
            QCOMPARE(stored.toDouble(), value.toDouble());
        // A row that came from the server must not count as a local change, or it would be taken
        // for an edit waiting to be pushed.
        QCOMPARE(cell("SELECT _dirty FROM cl_patients WHERE id = 'p1'").toInt(), 0);
    }

    // Keys in any order, a key given twice, a column left out, rows that are not objects or
    // have no id, and the lines of each stored invoice replaced by the page's.
    void rowsAndTheirLinesAreReplaced() {
        // The starting state is two invoices with one line each. The second page mentions only i1
        // of these two, so i2 and its line l2 show what happens to rows a page leaves out.
        storePage(*m_db, j("{'rows': {'cl_invoices': ["
                           "{'id': 'i1', 'total': 100, 'notes': 'قديم'},"
                           "{'id': 'i2', 'total': 200}]},"
                           "'children': {'cl_invoice_lines': ["
                           "{'id': 'l1', 'invoice_id': 'i1', 'name': 'قديم'},"
                           "{'id': 'l2', 'invoice_id': 'i2', 'name': 'يبقى'}]}}"));
        // Of the six entries under cl_invoices, the number 7, the object without an id and the one
        // with an empty id are skipped. What remains is i1, with its total given twice and before
        // or after the id, and i3, whose id is written with an escape.
        storePage(*m_db, j("{'cursor': '9', 'rows': {'cl_invoices': ["
                           "{'total': 150, 'id': 'i1', 'total': 175},"
                           "7, {'total': 1}, {'id': '', 'total': 2},"
                           "{'notes': 'فاتورة \\u0627', 'id': 'i\\u0033'}]},"
                           "'children': {'cl_invoice_lines': ["
                           "{'name': 'جديد', 'invoice_id': 'i1', 'id': 'l3', 'qty': 2},"
                           "{'id': 'l4', 'invoice_id': 'i3'},"
                           "{'id': 'l5', 'invoice_id': 'missing'}]}}"));

        // The later of the two totals wins, 175 over 150.
        QCOMPARE(cell("SELECT total FROM cl_invoices WHERE id = 'i1'").toInt(), 175);
        // A row is replaced as a whole, not merged: the page gives no notes for i1, so the old
        // text is gone. The check above has shown that i1 exists, so this null is a real NULL.
        QVERIFY(cell("SELECT notes FROM cl_invoices WHERE id = 'i1'").isNull());
        // Finding the row under 'i3' shows that escapes are decoded in ids as well as in ordinary
        // text.
        QCOMPARE(cell("SELECT notes FROM cl_invoices WHERE id = 'i3'").toString(),
                 QStringLiteral("فاتورة ا"));
        // i1 and i3 from the page plus i2, which stays although the page does not mention it.
        QCOMPARE(cell("SELECT COUNT(*) FROM cl_invoices").toInt(), 3);
        // The inner query fixes the order, so the joined ids can be compared as one string. l5 is
        // missing from it because its invoice was not stored.
        QCOMPARE(cell("SELECT group_concat(id, ',') FROM (SELECT id FROM cl_invoice_lines "
                      "ORDER BY id)")
                     .toString(),
                 QStringLiteral("l2,l3,l4")); // l1 replaced, l2's invoice not in the page
        QCOMPARE(cell("SELECT qty FROM cl_invoice_lines WHERE id = 'l3'").toInt(), 2);
    }

    // A row changed here and not yet pushed keeps its values and its lines; only what the
    // server computes (a patient's balance) lands.
    void localEditsWaitForThePush() {
        // insert() is the local way in: it returns the new row's id and leaves the row marked
        // dirty, which is the state this test needs.
        const QString id = m_db->insert(QStringLiteral("cl_patients"),
                                        {{"name", QStringLiteral("محلي")}, {"balance", 5}});
        storePage(*m_db, j("{'rows': {'cl_patients': [{'id': '") + id.toLatin1() +
                             j("', 'name': 'من الخادم', 'balance': 40}]}}"));
        QCOMPARE(cell("SELECT name FROM cl_patients").toString(), QStringLiteral("محلي"));
        QCOMPARE(cell("SELECT balance FROM cl_patients").toInt(), 40);
        // Taking the server's balance must not clear the mark, or the local name would never be
        // pushed.
        QVERIFY(cell("SELECT _dirty FROM cl_patients").toInt() > 0);

        // The same rule for a row with lines: the page below offers total 1 and an empty list of
        // lines, and both the local 9 and the local line must survive it.
        const QString invoice = m_db->insert(QStringLiteral("cl_invoices"), {{"total", 9}});
        m_db->insert(QStringLiteral("cl_invoice_lines"),
                     {{"invoice_id", invoice}, {"name", QStringLiteral("محلي")}});
        storePage(*m_db, j("{'rows': {'cl_invoices': [{'id': '") + invoice.toLatin1() +
                             j("', 'total': 1}]}, 'children': {'cl_invoice_lines': []}}"));
        QCOMPARE(cell("SELECT total FROM cl_invoices").toInt(), 9);
        QCOMPARE(cell("SELECT name FROM cl_invoice_lines").toString(), QStringLiteral("محلي"));
    }

    // The same with few rows waiting for the push (all read at once) and with more of them
    // than the page holds, after an import (each of the page's rows looked up).
    void localEditsAmongManyWaiting_data() {
        QTest::addColumn<int>("waiting");
        QTest::newRow("one waiting") << 1;
        QTest::newRow("more waiting than the page holds") << 30;
    }
    void localEditsAmongManyWaiting() {
        QFETCH(int, waiting);
        storePage(*m_db, j("{'rows': {'cl_patients': [{'id': 'clean', 'name': 'قديم'}]}}"));
        QString edited;
        m_db->tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < waiting; ++k)
                edited = m_db->insert(QStringLiteral("cl_patients"),
                                      {{"name", QStringLiteral("محلي")}, {"balance", 5}}, &t);
        });
        storePage(*m_db, j("{'rows': {'cl_patients': [{'id': '") + edited.toLatin1() +
                             j("', 'name': 'من الخادم', 'balance': 40},"
                               "{'id': 'clean', 'name': 'جديد'}]}}"));
        QCOMPARE(cell("SELECT name FROM cl_patients WHERE id = '" + edited + "'").toString(),
                 QStringLiteral("محلي"));
        QCOMPARE(cell("SELECT balance FROM cl_patients WHERE id = '" + edited + "'").toInt(), 40);
        QCOMPARE(cell("SELECT name FROM cl_patients WHERE id = 'clean'").toString(),
                 QStringLiteral("جديد"));
        QCOMPARE(cell("SELECT COUNT(*) FROM cl_patients WHERE _dirty > 0").toInt(), waiting);
    }

    // Rows this workstation just pushed come back with the pull: unchanged they are left as
    // stored (not deleted and inserted again, which would give them a new rowid), and what
    // the server changed in them (a number, a balance) is stored.
    void echoedRowsAreStoredOnlyWhenChanged() {
        storePage(*m_db, j("{'rows': {'cl_patients': [{'id': 'p1', 'name': 'ليلى', 'file_no': 7},"
                           "{'id': 'p2', 'name': 'سامي', 'file_no': 8}]}}"));
        const qint64 rowid = cell("SELECT rowid FROM cl_patients WHERE id = 'p1'").toLongLong();
        const QHash<QString, QSet<QByteArray>> pushed{{"cl_patients", {"p1", "p2"}}};
        PulledPage page;
        page.expectEcho(&pushed);
        QVERIFY(page.read(j("{'rows': {'cl_patients': [{'id': 'p1', 'name': 'ليلى', 'file_no': 7},"
                            "{'id': 'p2', 'name': 'سامي', 'file_no': 12, 'balance': 3}]}}")));
        page.store(*m_db, *Schema::table("cl_patients"), page.rowsOf("cl_patients"));
        QCOMPARE(cell("SELECT rowid FROM cl_patients WHERE id = 'p1'").toLongLong(), rowid);
        QCOMPARE(cell("SELECT file_no FROM cl_patients WHERE id = 'p2'").toInt(), 12);
        QCOMPARE(cell("SELECT balance FROM cl_patients WHERE id = 'p2'").toInt(), 3);
        QCOMPARE(cell("SELECT COUNT(*) FROM cl_patients").toInt(), 2);
    }

    // "read" is the expected result of read(), and "rows" the number of cl_patients rows found
    // when it succeeds.
    void pagesReadAsAWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("rows");
        QTest::newRow("a page") << QByteArray(j("{'rows':{'cl_patients':[{'id':'a'}]}}")) << true
                                << 1;
        // An answer of nothing but blanks counts as a page without rows, not as an error.
        QTest::newRow("empty answer") << QByteArray(" \n") << true << 0;
        // Well-formed JSON of the wrong shape is also accepted and simply yields no rows. Refusal
        // is kept for text that cannot be read in full.
        QTest::newRow("not an object") << QByteArray(j("[{'id':'a'}]")) << true << 0;
        QTest::newRow("cut short")
            << QByteArray(j("{'rows':{'cl_patients':[{'id':'a'}")) << false << 0;
        // The byte 0xff cannot occur in UTF-8.
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"rows\":{\"cl_patients\":[{\"id\":\"\xff\"}]}}") << false << 0;
        // d800 is the first half of a surrogate pair with no second half, so it stands for no
        // character.
        QTest::newRow("lone surrogate")
            << QByteArray(j("{'rows':{'cl_patients':[{'id':'a','notes':'\\ud800'}]}}")) << false
            << 0;
        // The largest double is about 1.8e308, so 1e999 has no finite value.
        QTest::newRow("number beyond a double")
            << QByteArray(j("{'rows':{'cl_patients':[{'id':'a','balance':1e999}]}}")) << false << 0;
    }
    void pagesReadAsAWhole() {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(int, rows);
        PulledPage page;
        QCOMPARE(page.read(text), read);
        // After a refusal the page's contents are not looked at.
        if (!read) return;
        QCOMPARE(page.rowsOf(QStringLiteral("cl_patients")).size(), rows);
        // The accepted texts hold either 'rows' alone or no object at all, so nothing is left for
        // the head.
        QVERIFY(page.head().isEmpty());
    }

    // The head holds everything but the rows and lines, as Qt reads it.
    void theHeadLeavesOutRowsAndLines() {
        PulledPage page;
        QVERIFY(page.read(j("{'cursor': '42', 'rows': {'cl_patients': [{'id': 'a'}]},"
                            "'next': {'table': 'cl_visits', 'after': 7}, 'children': {},"
                            "'members': [{'id': 'u\\u0031', 'is_active': true}]}")));
        // QJsonObject returns its keys sorted, so this order differs from the page's. 'children'
        // is left out even though it is empty.
        QCOMPARE(page.head().keys(),
                 (QStringList{QStringLiteral("cursor"), QStringLiteral("members"),
                              QStringLiteral("next")}));
        QCOMPARE(page.head().value(QStringLiteral("cursor")).toString(), QStringLiteral("42"));
        QCOMPARE(page.head()
                     .value(QStringLiteral("next"))
                     .toObject()
                     .value(QStringLiteral("after"))
                     .toInt(),
                 7);
        QCOMPARE(page.head()
                     .value(QStringLiteral("members"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("id"))
                     .toString(),
                 QStringLiteral("u1"));
    }
};

QTEST_GUILESS_MAIN(TestPulledPage)
#include "tst_pulled_page.moc"

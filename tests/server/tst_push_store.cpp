// The server's storage rules in process: the JSON reader marks text and number defects
// without losing the structure around them, numbers people see are read exactly, the
// database syncs every commit while its log is copied into the database file beside the
// writer, and renumbering finds the highest number through its index.
#include "desk/core/json/json_tape.h"
#include "push_rows.h"
#include "store.h"
#include "test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The slots call the JSON tape, the number reader and the database classes directly, with no
// server process or HTTP between them. A slot ending in _data fills the table of rows that the
// slot of the same name then runs through. Each storage test opens its database in a temporary
// directory of its own, so no test depends on what another left behind. The tests of older forms
// first write the old tables through a bare Db, close it by leaving the block, and then open Store
// on the same directory, whose constructor has to bring the file up to date.
class TestPushStore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the setting
    // does not hang on which test ran earlier.
    void init() { testsupport::failOnWarnings(); }

    void tapeMarksDefects_data();
    void tapeMarksDefects();
    void tapeRefusesBrokenStructure_data();
    void tapeRefusesBrokenStructure();
    void numbersPeopleSee_data();
    void numbersPeopleSee();
    void newDatabasesHaveLargePages();
    void commitsAreDurable();
    void logIsCopiedBesideTheWriter();
    void topNumberUsesTheIndex();
    void olderDatabaseIsRebuilt();
    void olderVersionsNameTheirSuccessors();
};

// The text column is compared only for good strings; rows with a defect or a number leave it
// empty.
void TestPushStore::tapeMarksDefects_data() {
    QTest::addColumn<QByteArray>("value"); // the value of "v" in {"v": <value>, "w": 1}
    QTest::addColumn<bool>("bad");
    QTest::addColumn<QByteArray>("text"); // a good string's decoded text
    QTest::newRow("plain") << QByteArray(R"("abc")") << false << QByteArray("abc");
    QTest::newRow("Arabic") << QByteArray("\"مريض\"") << false << QByteArray("مريض");
    QTest::newRow("four-byte UTF-8")
        << QByteArray("\"\xf0\x9f\x98\x80\"") << false << QByteArray("\xf0\x9f\x98\x80");
    // The surrogate pair d83d de00 stands for one character, U+1F600, so it must come out as the
    // four bytes f0 9f 98 80 and not as two three-byte sequences.
    QTest::newRow("escapes") << QByteArray(R"("a\"b\\c\/d\n\u0041\u00e9\ud83d\ude00")") << false
                             << QByteArray("a\"b\\c/d\nA\xc3\xa9\xf0\x9f\x98\x80");
    // The byte ff cannot occur anywhere in UTF-8.
    QTest::newRow("lone byte") << QByteArray("\"a\xff\"") << true << QByteArray();
    // e2 announces three bytes, but the closing quote comes after two. The reader must still see
    // that quote, or the rest of the document would be lost.
    QTest::newRow("cut sequence") << QByteArray("\"\xe2\x82\"") << true << QByteArray();
    // These three bytes spell U+002F, a slash, which has a one-byte form; UTF-8 permits only the
    // shortest.
    QTest::newRow("overlong") << QByteArray("\"\xe0\x80\xaf\"") << true << QByteArray();
    // The bytes decode to U+DC00, a surrogate half, which is no character by itself.
    QTest::newRow("encoded surrogate") << QByteArray("\"\xed\xb0\x80\"") << true << QByteArray();
    QTest::newRow("above U+10FFFF") << QByteArray("\"\xf4\x90\x80\x80\"") << true << QByteArray();
    QTest::newRow("low surrogate alone") << QByteArray(R"("\udc00")") << true << QByteArray();
    QTest::newRow("high surrogate alone")
        << QByteArray(R"("\ud800\u0041")") << true << QByteArray();
    QTest::newRow("short \\u") << QByteArray(R"("\u12")") << true << QByteArray();
    QTest::newRow("raw tab") << QByteArray("\"a\tb\"") << true << QByteArray();
    QTest::newRow("number") << QByteArray("-12.5e3") << false << QByteArray();
    QTest::newRow("leading zero") << QByteArray("012") << true << QByteArray();
    QTest::newRow("bare minus") << QByteArray("-") << true << QByteArray();
    QTest::newRow("no fraction digits") << QByteArray("1.") << true << QByteArray();
    // The spelling is valid JSON, but the value exceeds the largest double, about 1.8e308.
    QTest::newRow("infinite") << QByteArray("1e999") << true << QByteArray();
    // Thirty digits overflow 64 bits yet fit a double's range, so the number is kept with its
    // precision reduced instead of being marked bad.
    QTest::newRow("huge integer is a double")
        << QByteArray("123456789012345678901234567890") << false << QByteArray();
}

void TestPushStore::tapeMarksDefects() {
    QFETCH(QByteArray, value);
    QFETCH(bool, bad);
    QFETCH(QByteArray, text);
    // The second member follows the value under test, so a reader that lost its place in a
    // defective value would fail to find "w".
    const QByteArray doc = "{\"v\": " + value + ", \"w\": 1}";
    json::Tape t;
    QVERIFY(t.parse(std::string_view(doc.constData(), size_t(doc.size()))));
    // Node 0 is the outer object, so no member can have that index and 0 can mean "not found".
    const std::uint32_t v = t.member(0, "v");
    QVERIFY(v != 0);
    QCOMPARE(t[v].bad, bad);
    const std::uint32_t w = t.member(0, "w"); // the structure after a defect is intact
    QVERIFY(w != 0);
    QCOMPARE(t.raw(w), std::string_view("1"));
    if (!bad && t[v].kind == json::Kind::String)
        QCOMPARE(QByteArray::fromStdString(t.text(v)), text);
}

// Here parse() itself has to return false, unlike the defects above, which leave the document
// readable and mark a single value.
void TestPushStore::tapeRefusesBrokenStructure_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("unclosed string") << QByteArray(R"({"a":"b)");
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})");
    QTest::newRow("trailing comma") << QByteArray(R"([1,])");
    QTest::newRow("two values") << QByteArray("{} {}");
    QTest::newRow("bad literal") << QByteArray("[tru]");
    QTest::newRow("NaN") << QByteArray("[NaN]");
    QTest::newRow("key not a string") << QByteArray("{1:2}");
    QTest::newRow("65 levels") << QByteArray(65, '[') + QByteArray(65, ']');
    // The loop makes an array of 2,000,001 zeros, which is well-formed JSON: it is refused for its
    // number of values alone.
    QByteArray values = "[0";
    for (int i = 0; i < 2'000'000; ++i)
        values += ",0";
    QTest::newRow("two million values and more") << values + "]";
}

void TestPushStore::tapeRefusesBrokenStructure() {
    QFETCH(QByteArray, doc);
    json::Tape t;
    QVERIFY(!t.parse(std::string_view(doc.constData(), size_t(doc.size()))));
    // The tape that has just refused a document is used again, so a failed parse must leave
    // nothing behind that spoils the next one. The 64 levels also fix the limit from below, one
    // less than the 65 refused above.
    const QByteArray deep = QByteArray(64, '[') + QByteArray(64, ']');
    QVERIFY(t.parse(std::string_view(deep.constData(), size_t(deep.size()))));
}

// Each value is a whole document. The accepted rows show that the spelling does not matter as long
// as the value is whole, from 1 up to twelve nines.
void TestPushStore::numbersPeopleSee_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("number"); // 0: refused
    QTest::newRow("whole") << QByteArray("12") << qint64(12);
    QTest::newRow("with a zero fraction") << QByteArray("12.0") << qint64(12);
    QTest::newRow("with an exponent") << QByteArray("1.2e1") << qint64(12);
    // 1200 divided by 100 is exactly 12, so a negative exponent alone is no reason to refuse.
    QTest::newRow("negative exponent") << QByteArray("1200e-2") << qint64(12);
    QTest::newRow("text") << QByteArray(R"(" 12 ")") << qint64(12);
    QTest::newRow("text with a sign") << QByteArray(R"("+12")") << qint64(12);
    QTest::newRow("top of the range") << QByteArray("999999999999") << qint64(999999999999);
    QTest::newRow("past the range") << QByteArray("1000000000000") << qint64(0);
    QTest::newRow("2^53") << QByteArray("9007199254740992") << qint64(0);
    // A double cannot hold 2^53+1 and rounds it to 2^53, so this row and its neighbours cover the
    // region where reading through a double stops being exact.
    QTest::newRow("2^53+1") << QByteArray("9007199254740993") << qint64(0);
    QTest::newRow("2^53 written as a fraction") << QByteArray("9007199254740992.0") << qint64(0);
    QTest::newRow("1e19") << QByteArray("1e19") << qint64(0);
    // One more than the largest unsigned 64-bit value; arithmetic that wrapped round would give 0
    // or a small number here.
    QTest::newRow("2^64") << QByteArray("18446744073709551616") << qint64(0);
    QTest::newRow("nearly whole") << QByteArray("12.000000000000001") << qint64(0);
    QTest::newRow("fraction") << QByteArray("2.5") << qint64(0);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("negative") << QByteArray("-3") << qint64(0);
    QTest::newRow("words") << QByteArray(R"("twelve")") << qint64(0);
    QTest::newRow("true") << QByteArray("true") << qint64(0);
    // The exponent itself does not fit 32 bits, so it must not be cut down to a smaller one that
    // looks valid.
    QTest::newRow("huge exponent") << QByteArray("1e100000000000") << qint64(0);
}

void TestPushStore::numbersPeopleSee() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, number);
    json::Tape t;
    QVERIFY(t.parse(std::string_view(value.constData(), size_t(value.size()))));
    // An empty result becomes 0 here, which is how the column writes a refusal.
    QCOMPARE(push::wholeNumber(t, 0).value_or(0), number);
}

// New databases get 16 KiB pages; a database made before keeps the size it has (a page
// size cannot change in write-ahead mode) and opens as before.
void TestPushStore::newDatabasesHaveLargePages() {
    // A missing row gives 0, which matches neither expected size and so fails the comparison.
    const auto pageSize = [](Store& store) {
        auto q = store.db().prepare("PRAGMA page_size");
        return q.next() ? q.int64(0) : 0;
    };
    QTemporaryDir fresh;
    Store made(fresh.path());
    QCOMPARE(pageSize(made), qint64(16384));

    QTemporaryDir older;
    {
        Db db(older.path() + "/quorvel.db");
        // Db asks for 16 KiB pages; an older file had SQLite's 4 KiB.
        db.exec("PRAGMA journal_mode=DELETE");
        // SQLite changes the page size of an existing file only when VACUUM rewrites it, and not
        // in write-ahead mode. The order is therefore: leave that mode, ask for the size, vacuum,
        // and go back.
        db.exec("PRAGMA page_size=4096");
        db.exec("VACUUM");
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("CREATE TABLE kept (v TEXT)");
        db.exec("INSERT INTO kept VALUES ('x')");
    }
    Store reopened(older.path());
    QCOMPARE(pageSize(reopened), qint64(4096));
    // The row written before shows that the old file was opened and not replaced by a new one.
    auto kept = reopened.db().prepare("SELECT v FROM kept");
    QVERIFY(kept.next());
    QCOMPARE(kept.text(0), QString("x"));
}

void TestPushStore::commitsAreDurable() {
    QTemporaryDir dir;
    Store store(dir.path());
    // SQLite does not store this setting in the file but keeps it per connection, so it has to be
    // asked through the store's own connection.
    auto q = store.db().prepare("PRAGMA synchronous");
    QVERIFY(q.next());
    QCOMPARE(q.int64(0), qint64(2)); // FULL
    auto mode = store.db().prepare("PRAGMA journal_mode");
    QVERIFY(mode.next());
    QCOMPARE(mode.text(0), QString("wal"));
}

void TestPushStore::logIsCopiedBesideTheWriter() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.db";
    Db db(path);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, data TEXT)");
    const qint64 before = QFileInfo(path).size();
    const QString data(2000, QLatin1Char('x'));
    {
        // 200 pages in all: far below the size at which the writer would copy its own log.
        LogCheckpointer checkpointer(path.toStdString(), db.handle(), 16);
        // Twenty commits of twenty rows write 400 rows, 800,000 characters in all. The growth
        // awaited below is 409,600 bytes, about half of that, so a few copied pages are not
        // enough. The check polls because the copying does not happen inside the commits.
        for (int commit = 0; commit < 20; ++commit) {
            Tx tx(db);
            for (int i = 0; i < 20; ++i)
                db.prepare("INSERT INTO t (data) VALUES (?)").args(data).run();
            tx.commit();
        }
        // In write-ahead mode the database file grows only when the log is copied into it.
        QTRY_VERIFY(QFileInfo(path).size() > before + 100 * 4096);
    }
    // The checkpointer is gone by now, and the writer's connection must still find each row at its
    // full length.
    auto count = db.prepare("SELECT COUNT(*), SUM(length(data)) FROM t");
    QVERIFY(count.next());
    QCOMPARE(count.int64(0), qint64(400));
    QCOMPARE(count.int64(1), qint64(400 * 2000));
}

void TestPushStore::topNumberUsesTheIndex() {
    QTemporaryDir dir;
    Store store(dir.path());
    // The plan is asked for the very SQL text the store uses, so a change to that statement is
    // tested here without further work.
    auto plan =
        store.db().prepare((std::string("EXPLAIN QUERY PLAN ") + Store::kTopNumberSql).c_str());
    plan.args(qint64(1), QStringLiteral("cl_patients"));
    QStringList steps;
    // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
    while (plan.next())
        steps << plan.text(3);
    QVERIFY2(steps.join(' ').contains("USING COVERING INDEX current_number"),
             qPrintable(steps.join(" | ")));
    // SCAN would mean walking through rows one by one, with a cost that grows with the table; a
    // SEARCH goes straight to the matching range.
    QVERIFY2(!steps.join(' ').contains("SCAN"), qPrintable(steps.join(" | ")));
}

void TestPushStore::olderDatabaseIsRebuilt() {
    QTemporaryDir dir;
    {
        // The earlier form of the row pointer table, with rows of three tables.
        Db db(dir.path() + "/quorvel.db");
        db.exec("CREATE TABLE current (workspace_id INTEGER NOT NULL, tbl TEXT NOT NULL, "
                "row_id TEXT NOT NULL, seq INTEGER NOT NULL, number INTEGER, patient_id TEXT, "
                "PRIMARY KEY (workspace_id, tbl, row_id));"
                "CREATE UNIQUE INDEX current_number ON current (workspace_id, tbl, number) "
                "WHERE number IS NOT NULL;"
                "CREATE INDEX current_patient ON current (workspace_id, tbl, patient_id);"
                "INSERT INTO current VALUES (1, 'cl_patients', 'p1', 1, 7, 'p1'),"
                "(1, 'cl_appointments', 'a1', 2, NULL, 'p1'),"
                "(1, 'cl_invoices', 'i1', 3, 12, 'p1')");
    }
    Store store(dir.path());
    auto form = store.db().prepare("SELECT sql FROM sqlite_schema WHERE name = 'current'");
    QVERIFY(form.next());
    QVERIFY(form.text(0).contains("WITHOUT ROWID"));
    auto rows =
        store.db().prepare("SELECT tbl, row_id, seq, number, patient_id FROM current ORDER BY seq");
    QStringList got;
    while (rows.next())
        got << QStringList{rows.text(0), rows.text(1), QString::number(rows.int64(2)),
                           rows.isNull(3) ? "-" : QString::number(rows.int64(3)),
                           rows.isNull(4) ? "-" : rows.text(4)}
                   .join(' ');
    // The appointment's patient and the patient's pointer to itself are dropped, while the invoice
    // keeps p1. Sequence and number come through unchanged, and a missing number stays NULL
    // instead of turning into 0.
    QCOMPARE(got, (QStringList{"cl_patients p1 1 7 -", "cl_appointments a1 2 - -",
                               "cl_invoices i1 3 12 p1"}));
    // Both indexes are back, the numbers still unique.
    auto indexes = store.db().prepare("SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                      "tbl_name = 'current' ORDER BY name");
    QStringList names;
    while (indexes.next())
        names << indexes.text(0);
    // The exact list also shows that the primary key has no separate index, because a table
    // WITHOUT ROWID is itself stored in key order.
    QCOMPARE(names, (QStringList{"current_number", "current_patient"}));
    // Row p2 is new, so the primary key does not object; only number 7, already held by p1, can
    // make the insert fail.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             store.db().exec("INSERT INTO current VALUES (1, 'cl_patients', 'p2', "
                                             "4, 7, NULL)"));
}

void TestPushStore::olderVersionsNameTheirSuccessors() {
    QTemporaryDir dir;
    {
        // The earlier form of the versions table, searched through an index by row: a1 has
        // three versions (the last a deletion); a2, an a1 of another table and an a1 of
        // another workspace have one each.
        Db db(dir.path() + "/quorvel.db");
        db.exec("CREATE TABLE versions (seq INTEGER PRIMARY KEY, workspace_id INTEGER NOT NULL, "
                "tbl TEXT NOT NULL, row_id TEXT NOT NULL, data TEXT, children TEXT, "
                "superseded_at INTEGER);"
                "CREATE INDEX versions_row ON versions (workspace_id, tbl, row_id, seq);"
                "INSERT INTO versions VALUES (1, 1, 'cl_appointments', 'a1', '{}', NULL, 50),"
                "(2, 1, 'cl_appointments', 'a2', '{}', NULL, NULL),"
                "(3, 1, 'cl_appointments', 'a1', '{}', NULL, 60),"
                "(4, 1, 'cl_patients', 'a1', '{}', NULL, NULL),"
                "(5, 2, 'cl_appointments', 'a1', '{}', NULL, NULL),"
                "(6, 1, 'cl_appointments', 'a1', NULL, NULL, NULL)");
    }
    Store store(dir.path());
    auto rows = store.db().prepare("SELECT seq, superseded_by FROM versions ORDER BY seq");
    QStringList got;
    while (rows.next())
        got << QString::number(rows.int64(0)) + ">" +
                   (rows.isNull(1) ? QStringLiteral("-") : QString::number(rows.int64(1)));
    // The successor is the next version of the same workspace, table and row. Version 1 skips 2
    // (another row) and goes to 3; 3 skips 4 (another table) and 5 (another workspace) and goes to
    // 6, so a deletion counts as a successor.
    QCOMPARE(got, (QStringList{"1>3", "2>-", "3>6", "4>-", "5>-", "6>-"}));
    auto index = store.db().prepare("SELECT 1 FROM sqlite_schema WHERE name = 'versions_row'");
    QVERIFY(!index.next());
}

// No application object is created. The include that follows is needed because a class with
// Q_OBJECT in a .cpp file gets its moc output only that way.
QTEST_APPLESS_MAIN(TestPushStore)
#include "tst_push_store.moc"

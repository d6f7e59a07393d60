// The snapshot a push keeps of each row it sends: a row still holds it only while every cell
// has the same storage class and the same bytes, whatever a column's collation or the way
// SQLite prints a value.
#include "desk/core/db/local_db.h"
#include "desk/core/desk/row_snapshot.h"
#include "desk/core/schema/schema.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A table with a cell of every kind; its text column compares without case, as a search
// column might.
const TableDef& scratch() {
    static const TableDef def{QStringLiteral("scratch"),
                              {QStringLiteral("id"), QStringLiteral("workspace_id"),
                               QStringLiteral("n"), QStringLiteral("r"), QStringLiteral("s"),
                               QStringLiteral("b")},
                              {},
                              {}};
    return def;
}

} // namespace

class TestRowSnapshot final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalDb> m_db;

    [[nodiscard]] QByteArray read() {
        QByteArray out;
        m_db->each(QStringLiteral("SELECT id, workspace_id, n, r, s, b FROM scratch"),
                   [&](const LocalDb::Cells& cells) { out = RowSnapshot::of(cells, 6); });
        return out;
    }
    [[nodiscard]] bool holds(const QByteArray& snapshot) {
        bool found = false;
        m_db->bulk(QStringLiteral("SELECT 1 FROM scratch WHERE id = ?1 AND ") +
                       RowSnapshot::matches(scratch(), 2),
                   [&](LocalDb::Bulk& b) {
                       b.bindText(1, "r1");
                       RowSnapshot::bind(b, snapshot, 2);
                       found = b.step();
                   });
        return found;
    }

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = LocalDb::openAt(m_dir->filePath(QStringLiteral("local.db")));
        m_db->exec(QStringLiteral("CREATE TABLE scratch (id TEXT PRIMARY KEY, workspace_id TEXT, "
                                  "n INTEGER, r REAL, s TEXT COLLATE NOCASE, b BLOB)"));
    }
    void cleanup() {
        m_db.reset();
        m_dir.reset();
    }

    void aRowHoldsItsSnapshotUntilACellChanges_data() {
        QTest::addColumn<QString>("start");  // the row's text cell, as an SQL expression
        QTest::addColumn<QString>("change"); // the assignments of an UPDATE, or empty
        QTest::addColumn<bool>("holds");
        const auto row = [](const char* name, const char* start, const char* change, bool holds) {
            QTest::newRow(name) << QString::fromLatin1(start) << QString::fromLatin1(change)
                                << holds;
        };
        row("untouched", "'Abc'", "", true);
        row("the same values written again", "'Abc'", "n = n, r = r, s = s, b = b", true);
        row("text not valid UTF-8, untouched", "CAST(X'41FF42' AS TEXT)", "", true);
        row("an integer", "'Abc'", "n = n + 1", false);
        row("a real by its smallest step", "'Abc'", "r = 0.30000000000000004", false);
        row("a real written again as the same number", "'Abc'", "r = 0.3", true);
        row("text in another case, in a column that ignores case", "'Abc'", "s = 'ABC'", false);
        row("text become a blob of the same bytes", "'Abc'", "s = CAST(s AS BLOB)", false);
        row("text become empty", "'Abc'", "s = ''", false);
        row("empty text become null", "''", "s = NULL", false);
        row("a null become empty text", "'Abc'", "b = ''", false);
        row("a blob's bytes", "'Abc'", "b = X'00'", false);
        row("text not valid UTF-8, other bytes", "CAST(X'41FF42' AS TEXT)",
            "s = CAST(X'41FE42' AS TEXT)", false);
    }
    void aRowHoldsItsSnapshotUntilACellChanges() {
        QFETCH(QString, start);
        QFETCH(QString, change);
        QFETCH(bool, holds);
        m_db->exec(QStringLiteral("INSERT INTO scratch VALUES ('r1', '7', 41, 0.3, ") + start +
                   QStringLiteral(", NULL)"));
        const QByteArray snapshot = read();
        QVERIFY(!snapshot.isEmpty());
        if (!change.isEmpty())
            m_db->exec(QStringLiteral("UPDATE scratch SET ") + change +
                       QStringLiteral(" WHERE id = 'r1'"));
        QCOMPARE(this->holds(snapshot), holds);
    }

    // A number the server gave the row: the snapshot with it is what the row then holds.
    void aSnapshotTakesANewNumber() {
        m_db->exec(QStringLiteral(
            "INSERT INTO scratch VALUES ('r1', '7', 41, 0.3, CAST(X'41FF42' AS TEXT), X'0102')"));
        const QByteArray before = read();
        m_db->exec(QStringLiteral("UPDATE scratch SET n = 77 WHERE id = 'r1'"));
        QVERIFY(!holds(before));
        const QByteArray after = RowSnapshot::withInteger(before, 2, 77);
        QVERIFY(holds(after));
        QCOMPARE(after, read());
        QVERIFY(!holds(RowSnapshot::withInteger(before, 2, 78)));
    }
};

QTEST_GUILESS_MAIN(TestRowSnapshot)
#include "tst_row_snapshot.moc"

// The sync log: newest first, only the newest entries kept, and the stored copy read back
// the same after a restart and emptied with the log; its messages name every table in Arabic.
#include "desk/core/db/local_db.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/desk/sync_log.h"
#include "desk/core/schema/schema.h"
#include "test_support.h"

#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>

// The slots write through one SyncLog and often read through a second one on the same database,
// which stands in for a restart. Entries are JSON objects, and index 0 is the newest.
class TestSyncLog final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        // A new database for each data row, so the counts start from an empty log.
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = LocalDb::openAt(m_dir->filePath(QStringLiteral("local.db")));
    }
    void cleanup() {
        m_db.reset();
        m_dir.reset();
    }

    // The cases sit around the limit SyncLog::kKeep, where an off-by-one would show, and well past
    // it.
    void keepsTheNewest_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("kept");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("exactly full") << SyncLog::kKeep << SyncLog::kKeep;
        QTest::newRow("one over") << SyncLog::kKeep + 1 << SyncLog::kKeep;
        QTest::newRow("many over") << 2 * SyncLog::kKeep + 7 << SyncLog::kKeep;
    }
    void keepsTheNewest() {
        QFETCH(int, added);
        QFETCH(int, kept);
        SyncLog log(*m_db);
        // The texts count up from 1, so a text tells which entry it is.
        for (int k = 1; k <= added; ++k)
            log.add(QStringLiteral("error"), QString::number(k));
        QCOMPARE(log.entries().size(), kept);
        QCOMPARE(log.entries().first().value(QStringLiteral("text")).toString(),
                 QString::number(added));
        // With one entry over the limit, added - kept + 1 is 2: entry 1 was dropped and entry 2 is
        // now the oldest.
        QCOMPARE(log.entries().last().value(QStringLiteral("text")).toString(),
                 QString::number(added - kept + 1));

        // Only the database links the two logs. Comparing the whole lists covers order and fields,
        // not just the number of entries.
        SyncLog restarted(*m_db);
        restarted.restore();
        QCOMPARE(restarted.entries(), log.entries());
    }

    void entriesNameTheirRow() {
        SyncLog log(*m_db);
        log.add(QStringLiteral("rejected"), QStringLiteral("لم يقبل الخادم سجلاً"),
                QStringLiteral("cl_patients"), QStringLiteral("01ABC"));
        log.add(QStringLiteral("error"), QStringLiteral("انقطع الاتصال"));
        // The plain entry was added second, so it comes first.
        const QJsonObject plain = log.entries().at(0);
        QCOMPARE(plain.value(QStringLiteral("type")).toString(), QStringLiteral("error"));
        // An entry about no row still carries both keys, set to null. Code reading the entries can
        // rely on them being present.
        QVERIFY(plain.value(QStringLiteral("table")).isNull());
        QVERIFY(plain.value(QStringLiteral("id")).isNull());
        const QJsonObject row = log.entries().at(1);
        QCOMPARE(row.value(QStringLiteral("type")).toString(), QStringLiteral("rejected"));
        QCOMPARE(row.value(QStringLiteral("table")).toString(), QStringLiteral("cl_patients"));
        QCOMPARE(row.value(QStringLiteral("id")).toString(), QStringLiteral("01ABC"));
        // The time must parse as ISO 8601 with milliseconds.
        QVERIFY(QDateTime::fromString(row.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs)
                    .isValid());
    }

    // Cleared is cleared for good; forgetting the held entries leaves the stored ones.
    // A table added to the schema without a label would show its raw name to the user.
    void everySynchronisedTableHasALabel() {
        for (const TableDef& t : Schema::forKind()) {
            const QString label = SyncLabels::of(t.name);
            // Neither the raw name nor anything with an underscore passes, which catches a label
            // that is only a variation of the table's name. The message names the table at fault.
            QVERIFY2(label != t.name && !label.contains(QLatin1Char('_')), qPrintable(t.name));
            // The refusal message must use the same label, so the two texts shown to the user
            // agree.
            QVERIFY2(SyncLabels::refusal(t.name, QStringLiteral("too_large")).contains(label),
                     qPrintable(t.name));
        }
    }

    // Tells apart the two ways to empty the log: reset() drops only the entries held in memory, so
    // restore() brings the one entry back, while clear() removes the stored copy too.
    void clearAndReset() {
        SyncLog log(*m_db);
        log.add(QStringLiteral("error"), QStringLiteral("a"));
        log.reset();
        QVERIFY(log.entries().isEmpty());
        log.restore();
        QCOMPARE(log.entries().size(), 1);
        log.clear();
        QVERIFY(log.entries().isEmpty());
        // An empty list in `log` alone would prove nothing, as reset() gives that as well. A
        // second log reading the database shows that the stored entries are gone.
        SyncLog restarted(*m_db);
        restarted.restore();
        QVERIFY(restarted.entries().isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalDb> m_db;
};

QTEST_GUILESS_MAIN(TestSyncLog)
#include "tst_sync_log.moc"

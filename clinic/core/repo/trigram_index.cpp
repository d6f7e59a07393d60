/*
 * Keeps an fts5 index whose rowids are the rowids of its table, and fills it with the rows that
 * stood there before its triggers did. The triggers are created before any filling starts, so a
 * row written between two fill steps is indexed by its trigger and passed over by the fill. The
 * position of a fill lives in the caller's `after`, and starting again from 0 indexes no row
 * twice. The owner's finish steps run only when no row is left to visit.
 */
#include "clinic/core/repo/trigram_index.h"

#include <algorithm>

namespace trigram {

void create(LocalDb& db, const Index& index) {
    // Shared tail of the insert and update triggers; with columns name and phone it starts "
    // (rowid, name, phone) VALUES (new.rowid, ". The order of `columns` and of what `values`
    // returns must match.
    const QString values = QStringLiteral(" (rowid, ") + index.columns.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (new.rowid, ") +
                           index.values(QStringLiteral("new")).join(QStringLiteral(", ")) +
                           QStringLiteral(");");
    // IF NOT EXISTS keeps a trigger that is already there, so a changed definition does not
    // replace one in an existing database.
    const QString trigger = QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + index.name;
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + index.name +
            QStringLiteral(" USING fts5(") + index.columns.join(QStringLiteral(", ")) +
            QStringLiteral(", tokenize='trigram')"));
    // INSERT OR REPLACE removes the old row without delete triggers (recursive triggers are
    // off), so its index entry goes before the insert.
    db.exec(trigger + QStringLiteral("_bi BEFORE INSERT ON ") + index.table +
            QStringLiteral(" BEGIN DELETE FROM ") + index.name +
            QStringLiteral(" WHERE rowid IN (SELECT rowid FROM ") + index.table +
            QStringLiteral(" WHERE id = new.id); END"));
    db.exec(trigger + QStringLiteral("_ai AFTER INSERT ON ") + index.table +
            QStringLiteral(" BEGIN INSERT INTO ") + index.name + values + QStringLiteral(" END"));
    // Updating a row the fill has not reached deletes nothing and inserts its entry, which the
    // fill then skips.
    db.exec(trigger + QStringLiteral("_au AFTER UPDATE OF ") + index.watchedOnUpdate +
            QStringLiteral(" ON ") + index.table + QStringLiteral(" BEGIN DELETE FROM ") +
            index.name + QStringLiteral(" WHERE rowid = old.rowid; INSERT INTO ") + index.name +
            values + QStringLiteral(" END"));
    db.exec(trigger + QStringLiteral("_ad AFTER DELETE ON ") + index.table +
            QStringLiteral(" BEGIN DELETE FROM ") + index.name +
            QStringLiteral(" WHERE rowid = old.rowid; END"));
}

std::optional<qint64> fill(LocalDb& db, const Index& index, qint64 after, int rows) {
    // With rowids 3, 7, 20 and 21, `after` 3 and `rows` 2 the chunk ends at 20, so gaps do not
    // shrink it. MAX gives one row even over no rows, holding NULL, which marks the end.
    const QVariant last =
        db.one(QStringLiteral("SELECT MAX(rowid) last FROM (SELECT rowid FROM ") + index.table +
                   QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ?)"),
               {after, rows})
            ->value(QStringLiteral("last"));
    if (last.isNull()) return std::nullopt;
    const qint64 upto = last.toLongLong();
    // The index's own rowid range is read in order, so the check costs one pass over it.
    db.exec(QStringLiteral("INSERT INTO ") + index.name + QStringLiteral(" (rowid, ") +
                index.columns.join(QStringLiteral(", ")) + QStringLiteral(") SELECT rowid, ") +
                index.values(index.table).join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                index.table +
                QStringLiteral(" WHERE rowid > ? AND rowid <= ? AND rowid NOT IN (SELECT rowid "
                               "FROM ") +
                index.name + QStringLiteral(" WHERE rowid > ? AND rowid <= ?)"),
            {after, upto, after, upto});
    return upto;
}

bool install(LocalDb& db, const Index& index, const Steps& steps, int rowsAtOnce) {
    if (steps.ready()) return true;
    db.batch([&](LocalDb::Tx&) {
        create(db, index);
        if (steps.setUp) steps.setUp();
    });
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + index.table) > rowsAtOnce) return false;
    qint64 after = 0;
    // Each pass is a transaction of its own, and the last passes run the finish statements. A
    // limit of 0 would make `fill` report the end at once, hence at least 1.
    while (!fillStep(db, index, steps, after, std::max(rowsAtOnce, 1))) {
    }
    return true;
}

bool fillStep(LocalDb& db, const Index& index, const Steps& steps, qint64& after, int rows) {
    bool done = false;
    db.batch([&](LocalDb::Tx&) {
        // Another process may have completed it while this one waited for the write lock.
        if (steps.ready()) {
            done = true;
            return;
        }
        // A step either indexes rows or finishes, not both: 5 rows taken 2 at a time need three
        // filling steps, and the fourth makes the first call of `finish`.
        if (const auto last = fill(db, index, after, rows)) {
            after = *last;
            return;
        }
        done = steps.finish();
    });
    return done;
}

bool exists(LocalDb& db, const QString& name) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?"), {name}) >
           0;
}

// Inside the quotes fts5 reads operators such as AND or * as plain text; a"b becomes "a""b".
QString phrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace trigram

// Edits of one row on two workstations, as the push sees them: what this workstation had
// seen of each row it sends (so the server tells a concurrent edit from a plain one), and
// what it does with the server's answer (logs it, and takes the row the server kept).
#pragma once

#include "desk/core/util/values.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

class LocalDb;
class SyncLog;

namespace SyncConflicts {

// The push's "seen": table -> row id -> {"at": the stamp of the version the local edit
// started from, "base": that version's values of the merged groups}. Rows made here and
// never sent have no entry.
class Seen final {
public:
    // Reads what the database keeps for the table's changed rows.
    void load(LocalDb& db, const QString& table);
    // Names the sent row, when an entry was read for it.
    void add(const QString& table, const QString& id);
    [[nodiscard]] QByteArray object() const;

private:
    QHash<QString, QHash<QString, QByteArray>> m_read; // table -> id -> entry
    QList<QPair<QString, QByteArray>> m_tables;        // table -> its members, in order
};

// A sent row as the server holds it once it took it: its stamp and merged groups' values.
struct Version {
    QString table;
    QString id;
    QString stamp;
    QString base; // JSON text, or empty
};
[[nodiscard]] Version sentVersion(const QString& table, const Row& row);
// The sent version as the server holds it after giving the row another number.
void renumber(Version& version, const QString& column, qint64 number);

// After a push, in its clearing transaction: a row edited again while it travelled (and
// taken by the server as sent) starts its next edit from the version sent; entries of rows
// with no local change left go.
void keep(LocalDb& db, const QList<Version>& editedSince);

// The ids ("table/id") whose local copy the server did not keep: it kept another edit or
// merged both, and sends the row to take instead.
[[nodiscard]] QSet<QString> replaced(const QJsonArray& conflicts);

// Logs each conflict and stores, in place of this workstation's copy, the row the server
// kept (unless the row was changed here again meanwhile). True when a row was stored.
bool settle(LocalDb& db, SyncLog& log, const QJsonArray& conflicts);

} // namespace SyncConflicts

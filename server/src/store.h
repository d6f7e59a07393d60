// The server's state in DIR: the SQLite database (accounts, workspaces, members,
// devices, clinic rows, conflicting edits, notices, releases) and the stored files.
#pragma once

#include "db.h"
#include "desk/core/sqlite/log_checkpointer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

struct Member {
    qint64 id = 0;
    qint64 accountId = 0;
    QString email;
    QString name;
    QString role;
    QJsonArray permissions;
    bool active = false;
    QString passwordHash;

    [[nodiscard]] bool isDoctor() const {
        return role == QLatin1String("owner") || role == QLatin1String("manager");
    }
};

struct Device {
    qint64 id = 0;
    QString publicId;
    qint64 workspaceId = 0;
    qint64 accountId = 0;
    qint64 memberId = 0;
};

struct Workspace {
    qint64 id = 0;
    qint64 accountId = 0;
    QString slug;
    QString name;
};

class Store final {
public:
    explicit Store(const QString& dir);

    Db& db() { return *m_db; }
    [[nodiscard]] const QString& dir() const { return m_dir; }
    [[nodiscard]] QString filesDir(qint64 workspaceId) const;
    [[nodiscard]] QString releasesDir() const;

    // The highest number of a numbered column in a workspace's table (arguments: workspace,
    // table), served by the index of numbers without reading the table's other rows.
    static constexpr char kTopNumberSql[] =
        "SELECT number FROM current WHERE workspace_id = ? AND tbl = ? AND number IS NOT NULL "
        "ORDER BY number DESC LIMIT 1";

    // A row's version (arguments: seq, workspace, table, row id, data, children).
    static constexpr char kInsertVersionSql[] =
        "INSERT INTO versions (seq, workspace_id, tbl, row_id, data, children) VALUES (?, ?, ?, "
        "?, ?, ?)";
    // A new row's place among the current rows (arguments: workspace, table, row id, seq);
    // nothing when the row already has one.
    static constexpr char kPlaceNewSql[] = "INSERT INTO current (workspace_id, tbl, row_id, seq) "
                                           "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING";

    // The next value of the one change sequence shared by rows, deletions and drugs.
    qint64 nextSeq();
    [[nodiscard]] qint64 currentSeq();

    std::optional<Member> memberByEmail(const QString& email);
    std::optional<Member> memberById(qint64 id);
    std::optional<Device> deviceByTokenHash(const QString& tokenHash);
    std::optional<Workspace> workspaceBySlug(const QString& slug);
    std::optional<Workspace> workspaceById(qint64 id);
    [[nodiscard]] QString workspaceCurrency(qint64 workspaceId);
    QList<Workspace> workspacesOf(qint64 accountId);

    // The records sent to workstations.
    QJsonObject workspaceRecord(qint64 workspaceId);
    QJsonObject accountRecord(qint64 workspaceId);
    QJsonArray memberRecords(qint64 accountId);
    QJsonArray rates(qint64 accountId);
    static QJsonObject userRecord(const Member& m);

    // A deployment setting kept in the database (for example the WhatsApp number).
    QString setting(const QString& key);
    void setSetting(const QString& key, const QString& value);

private:
    void migrate();

    QString m_dir;
    std::unique_ptr<Db> m_db;
    std::unique_ptr<LogCheckpointer> m_checkpointer; // stops before m_db closes
};

// Change sequence numbers taken as one block inside a write transaction: the counter is
// read once and written back once by finish(), before the transaction commits. The write
// transaction keeps every other writer out meanwhile, in this process and in others.
class SeqBlock final {
public:
    explicit SeqBlock(Db& db);
    SeqBlock(const SeqBlock&) = delete;
    SeqBlock& operator=(const SeqBlock&) = delete;

    qint64 next() { return ++m_last; }
    void finish();

private:
    Db& m_db;
    qint64 m_first = 0;
    qint64 m_last = 0;
};

// JSON helpers shared by the handlers.
QJsonObject parseObject(const QString& text);
QJsonArray parseArray(const QString& text);
QString compact(const QJsonObject& o);
QString compact(const QJsonArray& a);
QString nowUtc();

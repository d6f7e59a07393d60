// The sync log: what synchronisation could not do as asked (errors, rows the server renumbered
// or refused, rows another workstation had changed too), newest first. The newest entries
// are kept in the local database, so the log outlives a restart; the settings screen shows
// and clears it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class LocalDb;

class SyncLog final {
    // Shows a made-up log on the screens of the screenshot command and the interface tests.
    friend struct DeskProbe;

public:
    // The entries kept; an older one is dropped when a new one comes.
    static constexpr int kKeep = 60;

    explicit SyncLog(LocalDb& db) : m_db(db) {}

    // Newest first; each has "type", "text", "table" and "id" (or null) and "at".
    [[nodiscard]] const QList<QJsonObject>& entries() const { return m_entries; }
    // Reads the stored entries.
    void restore();
    // Puts an entry at the head and stores the list.
    void add(const QString& type, const QString& text, const std::optional<QString>& table = {},
             const std::optional<QString>& id = {});
    // Empties the log, here and stored.
    void clear();
    // Forgets the entries held; the stored list goes with the database's wipe.
    void reset() { m_entries.clear(); }

private:
    void _store();

    LocalDb& m_db;
    QList<QJsonObject> m_entries;
};

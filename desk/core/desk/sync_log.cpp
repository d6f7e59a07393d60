// The sync log's entries and their stored copy.
#include "desk/core/desk/sync_log.h"

#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"

#include <QDateTime>
#include <QJsonArray>

// Holds the sync log in memory and mirrors it in one JSON record of the local database. Adding and
// clearing change the list first and then rewrite the whole record. Restoring must therefore come
// before the first add, which would otherwise replace the stored entries with its own.
void SyncLog::restore() {
    m_entries.clear();
    const auto log = m_db.getJson(kv::syncLog).value_or(QJsonObject{});
    for (const auto& e : log.value(QStringLiteral("list")).toArray())
        m_entries << e.toObject();
}

void SyncLog::add(const QString& type, const QString& text, const std::optional<QString>& table,
                  const std::optional<QString>& id) {
    const QJsonObject entry{
        {QStringLiteral("type"), type},
        {QStringLiteral("text"), text},
        {QStringLiteral("table"), table ? QJsonValue(*table) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("id"), id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
    };
    m_entries.prepend(entry);
    // With kKeep at 60, a 61st entry drops the one at the tail, the oldest.
    while (m_entries.size() > kKeep)
        m_entries.removeLast();
    _store();
}

void SyncLog::clear() {
    m_entries.clear();
    _store();
}

void SyncLog::_store() {
    QJsonArray list;
    for (const auto& e : m_entries)
        list.append(e);
    m_db.putJson(kv::syncLog, QJsonObject{{QStringLiteral("list"), list}});
}

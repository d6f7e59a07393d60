// Server notices, their one-time announcement as desktop notifications, local alerts and
// the clinic's after-synchronisation alert rule.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/alerts/alerts.h"
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"

#include <QSet>

namespace {

// Both lists are trimmed from the front, so the newest entries are the ones that stay.
constexpr int kToastedKeep = 400;
constexpr int kAlertedKeep = 500;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// Servers write a read notice's flag as true or as 1.
bool isRead(const QJsonValue& v) {
    // Anything else, such as a missing flag, null or the number 2, counts as unread.
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() == 1;
    return v.isString() &&
           (v.toString() == QLatin1String("1") || v.toString() == QLatin1String("true"));
}

} // namespace

QCoro::Task<void> Desk::loadNotices() {
    if (!m_api) co_return;
    QJsonObject answer;
    try {
        const Api::Query none;
        answer = co_await m_api->get(QStringLiteral("notices"), none);
    } catch (...) {
        co_return; // the previous list and count stay
    }
    // Reached only after an answer arrived, so a failed request leaves the earlier time as well.
    m_noticesAt = QDateTime::currentDateTime();
    QList<QJsonObject> list;
    for (const QJsonValue& n : answer.value(QStringLiteral("notices")).toArray())
        list << n.toObject();
    m_notices = list;
    // The count is the server's own figure, not derived from the list above.
    m_unread = static_cast<int>(util::i(answer.value(QStringLiteral("unread")).toVariant()));
    Q_EMIT changed();
    try {
        _toastNew();
    } catch (...) {
        // Announcing is best effort; the list is already shown.
    }
}

QCoro::Task<void> Desk::readNotices(std::optional<QString> id) {
    if (!m_api) co_return;
    QJsonObject body;
    // Without an id the body is an empty object.
    if (id) body.insert(QStringLiteral("id"), *id);
    try {
        co_await m_api->post(QStringLiteral("notices/read"), body);
    } catch (...) {
    }
    // No flag is changed locally: the reload takes list and count from the server, even when the
    // post failed.
    co_await loadNotices();
}

void Desk::_toastNew() {
    // An absent record differs from one with an empty list: absent suppresses the announcements
    // below, while an empty list lets the next unread notice be announced.
    const std::optional<QJsonObject> stored = m_db->getJson(kv::toasted);
    QStringList ids;
    for (const QJsonValue& v :
         stored.value_or(QJsonObject{}).value(QStringLiteral("ids")).toArray())
        ids << text(v);
    const QSet<QString> known(ids.cbegin(), ids.cend());

    QList<QJsonObject> fresh;
    for (const QJsonObject& n : m_notices)
        if (!isRead(n.value(QStringLiteral("read"))) &&
            !known.contains(text(n.value(QStringLiteral("id")))))
            fresh << n;

    // A fresh workstation records what is there without announcing the backlog.
    if (stored && !fresh.isEmpty()) {
        // Three new notices give three alerts; four give a single one with the count and the first
        // title.
        if (fresh.size() > 3) {
            Alerts::show(QString::number(fresh.size()) + QStringLiteral(" تنبيهات جديدة"),
                         text(fresh.first().value(QStringLiteral("title"))));
        } else {
            for (const QJsonObject& n : fresh)
                Alerts::show(text(n.value(QStringLiteral("title"))),
                             text(n.value(QStringLiteral("body"))));
        }
    }

    // Read notices are recorded too, so one that later turns unread is not announced while its id
    // is kept.
    QSet<QString> seen = known;
    for (const QJsonObject& n : m_notices) {
        const QString id = text(n.value(QStringLiteral("id")));
        if (seen.contains(id)) continue;
        seen.insert(id);
        ids << id;
    }
    // With 398 ids stored and 5 added, the first 3 of 403 go.
    if (ids.size() > kToastedKeep) ids = ids.mid(ids.size() - kToastedKeep);
    // Written even when nothing was announced, which ends the silent first run.
    m_db->putJson(kv::toasted,
                  QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(ids)}});
}

void Desk::alert(const QString& key, const QString& title, const QString& body) {
    QStringList keys;
    const auto stored = m_db->getJson(kv::alerted).value_or(QJsonObject{});
    for (const QJsonValue& v : stored.value(QStringLiteral("keys")).toArray())
        keys << text(v);
    // A repeated key keeps its old place in the list, so repeats do not delay its removal.
    if (keys.contains(key)) return;
    keys << key;
    if (keys.size() > kAlertedKeep) keys = keys.mid(keys.size() - kAlertedKeep);
    // The key is stored before showing, so an alert that fails to show is not raised again while
    // its key is kept.
    m_db->putJson(kv::alerted,
                  QJsonObject{{QStringLiteral("keys"), QJsonArray::fromStringList(keys)}});
    Alerts::show(title, body);
}

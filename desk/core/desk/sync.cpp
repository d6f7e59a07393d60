// The synchronisation run: one at a time with at most one repetition, the loop that decides
// when to run, the push of local changes and the sync log.
#include "desk/core/desk/desk.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/desk/sync_run.h"
#include "desk/core/schema/schema.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

constexpr int kLoopMs = 10'000;
constexpr int kPushBatch = 400;
constexpr int kLogKeep = 60;
constexpr qint64 kMaxFile = 20LL * 1024 * 1024;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// A stored row as the server receives it: without the dirty mark and without nulls.
QJsonObject rowJson(const Row& row) {
    QJsonObject out;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.value().isNull() || it.key() == QLatin1String("_dirty")) continue;
        out.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return out;
}

} // namespace

// ---- run control ---------------------------------------------------------------------------

QCoro::Task<void> Desk::syncNow() {
    if (!m_api || m_stage == Stage::setup) co_return;
    if (m_inFlight) {
        m_again = true;
        const std::shared_ptr<SyncRun> run = m_inFlight;
        if (!run->done) co_await qCoro(run.get(), &SyncRun::finished);
        co_return;
    }
    const auto run = std::make_shared<SyncRun>();
    m_inFlight = run;
    co_await _sync();
    m_inFlight.reset();
    run->done = true;
    Q_EMIT run->finished();
}

QCoro::Task<void> Desk::_sync() {
    m_syncState = SyncState::syncing;
    Q_EMIT changed();
    bool ok = false;
    try {
        do {
            m_again = false;
            co_await _push();
            co_await _pull();
        } while (m_again);
        ok = true;
    } catch (const ApiError& e) {
        if (e.status() == 401) {
            _unlinked();
        } else {
            m_syncState = e.offline() ? SyncState::offline : SyncState::error;
            m_syncMessage = e.message();
            if (!m_lastSync) m_lastSync = QDateTime::currentDateTime();
            if (!e.offline()) _log(QStringLiteral("error"), e.message());
        }
    } catch (const std::exception& e) {
        m_syncState = SyncState::error;
        m_syncMessage = QStringLiteral("تعذّرت المزامنة: ") + QString::fromUtf8(e.what());
        _log(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }

    if (ok) {
        m_syncState = SyncState::idle;
        m_syncMessage.reset();
        m_lastSync = QDateTime::currentDateTime();
        m_db->put(QStringLiteral("last_sync"), m_lastSync->toString(Qt::ISODateWithMs));
        const qint64 idle = m_lastActivity.secsTo(QDateTime::currentDateTime());
        const qint64 interval = idle < 300 ? 55 : 120;
        if (!m_noticesAt || m_noticesAt->secsTo(QDateTime::currentDateTime()) > interval)
            co_await loadNotices();
        const QList<Hook> hooks = m_hooks;
        for (const Hook& hook : hooks) {
            try {
                co_await hook();
            } catch (...) {
                // A failing hook never fails the synchronisation or the hooks after it.
            }
        }
    }
    m_pending = m_db->pending();
    Q_EMIT changed();
}

QCoro::Task<void> Desk::firstSync() {
    m_pullProgress = 0.0;
    m_pullLabel = QStringLiteral("تجهيز البيانات…");
    Q_EMIT changed();
    try {
        co_await _pull(true);
    } catch (...) {
        m_pullProgress.reset();
        m_pending = m_db->pending();
        Q_EMIT changed();
        throw;
    }
    co_await loadNotices();
    m_pullProgress.reset();
    m_lastSync = QDateTime::currentDateTime();
    m_db->put(QStringLiteral("last_sync"), m_lastSync->toString(Qt::ISODateWithMs));
    m_syncState = SyncState::idle;
    m_syncMessage.reset();
    m_pending = m_db->pending();
    m_stage = Stage::ready;
    _startLoop();
    Q_EMIT changed();
}

void Desk::_startLoop() {
    if (!m_loopTimer) {
        m_loopTimer = new QTimer(this);
        m_loopTimer->setInterval(kLoopMs);
        connect(m_loopTimer, &QTimer::timeout, this, [this] { _tick(); });
    }
    m_loopTimer->start();
    disconnect(m_changeHook);
    m_changeHook = connect(m_db.get(), &LocalDb::changed, this, [this] { _onLocalChange(); });
    syncNow();
    checkUpdate();
    backup();
}

void Desk::_stopLoop() {
    if (m_loopTimer) m_loopTimer->stop();
    if (m_changeTimer) m_changeTimer->stop();
    disconnect(m_changeHook);
    m_changeHook = {};
}

void Desk::_tick() {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 idle = m_lastActivity.secsTo(now);
    if (m_lastSync) {
        const qint64 since = m_lastSync->secsTo(now);
        const qint64 interval = idle >= 300 ? 120 : 30;
        if (since < interval) {
            if (m_syncState != SyncState::offline) return;
            if (since < 20) return;
        }
    }
    syncNow();
}

void Desk::_unlinked() {
    _stopLoop();
    m_syncState = SyncState::error;
    m_syncMessage = QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.");
    _forgetLink();
    m_stage = Stage::setup;
    Q_EMIT changed();
}

// ---- sync log ------------------------------------------------------------------------------

void Desk::_log(const QString& type, const QString& text, const std::optional<QString>& table,
                const std::optional<QString>& id) {
    const QJsonObject entry{
        {QStringLiteral("type"), type},
        {QStringLiteral("text"), text},
        {QStringLiteral("table"), table ? QJsonValue(*table) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("id"), id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
    };
    m_syncLog.prepend(entry);
    while (m_syncLog.size() > kLogKeep)
        m_syncLog.removeLast();
    QJsonArray list;
    for (const auto& e : m_syncLog)
        list.append(e);
    m_db->putJson(QStringLiteral("sync_log"), QJsonObject{{QStringLiteral("list"), list}});
}

void Desk::clearLog() {
    m_syncLog.clear();
    m_db->putJson(QStringLiteral("sync_log"), QJsonObject{{QStringLiteral("list"), QJsonArray{}}});
    Q_EMIT changed();
}

// ---- push ----------------------------------------------------------------------------------

QCoro::Task<void> Desk::_push() {
    QJsonObject tables;
    QJsonObject children;
    QList<QPair<QString, Row>> sent; // table, row as read
    bool full = false;
    for (const TableDef& t : Schema::forKind()) {
        const Rows rows =
            m_db->q(QStringLiteral("SELECT * FROM ") + t.name +
                    QStringLiteral(" WHERE _dirty > 0 LIMIT ") + QString::number(kPushBatch));
        if (rows.isEmpty()) continue;
        if (rows.size() >= kPushBatch) full = true;
        QJsonArray list;
        QVariantList ids;
        for (const Row& r : rows) {
            list.append(rowJson(r));
            const QString id = util::s(r.value(QStringLiteral("id")));
            ids << id;
            sent.append({t.name, r});
        }
        tables.insert(t.name, list);
        for (const auto& [child, fk] : t.children) {
            QJsonArray kids = children.value(child).toArray();
            for (const Row& c : m_db->q(
                     QStringLiteral("SELECT * FROM ") + child + QStringLiteral(" WHERE ") + fk +
                         QStringLiteral(" IN (") + LocalDb::marks(ids.size()) + QLatin1Char(')'),
                     ids))
                kids.append(rowJson(c));
            children.insert(child, kids);
        }
    }
    const Rows deletions = m_db->q(QStringLiteral("SELECT table_name, row_id FROM _deletions"));
    if (tables.isEmpty() && deletions.isEmpty()) co_return;

    QJsonArray deletionList;
    for (const Row& d : deletions)
        deletionList.append(
            QJsonObject{{QStringLiteral("table_name"), util::s(d.value("table_name"))},
                        {QStringLiteral("row_id"), util::s(d.value("row_id"))}});
    QJsonObject body{{QStringLiteral("tables"), tables},
                     {QStringLiteral("children"), children},
                     {QStringLiteral("deletions"), deletionList}};
    const std::optional<QString> changesText = m_db->get(QStringLiteral("workspace_changes"));
    const auto wsChanges = m_db->getJson(QStringLiteral("workspace_changes"));
    if (wsChanges && !wsChanges->isEmpty()) body.insert(QStringLiteral("workspace"), *wsChanges);
    const QJsonObject files = _files(tables);
    if (!files.isEmpty()) body.insert(QStringLiteral("files"), files);

    if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
    const QJsonObject answer = co_await m_api->post(QStringLiteral("push"), body);

    // Settings changed again while the push was on its way stay for the next push.
    if (wsChanges && m_db->get(QStringLiteral("workspace_changes")) == changesText)
        m_db->put(QStringLiteral("workspace_changes"), std::nullopt);

    for (const QJsonValue& v : answer.value(QStringLiteral("renumbered")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString table = text(e.value(QStringLiteral("table")));
        const auto rule = SyncLabels::renumbering(table);
        if (!rule) continue;
        const QString id = text(e.value(QStringLiteral("id")));
        const qint64 number = util::i(e.value(QStringLiteral("number")).toVariant());
        m_db->exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + rule->column +
                       QStringLiteral(" = ? WHERE id = ?"),
                   {number, id});
        for (auto& [sentTable, row] : sent)
            if (sentTable == table && util::s(row.value(QStringLiteral("id"))) == id)
                row.insert(rule->column, number);
        _log(QStringLiteral("renumbered"),
             rule->label + QStringLiteral(" أُعطي الرقم ") + QString::number(number) +
                 QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"),
             table, id);
    }
    for (const QJsonValue& v : answer.value(QStringLiteral("problems")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString table = text(e.value(QStringLiteral("table")));
        const QString label = SyncLabels::of(table);
        const QString msg = text(e.value(QStringLiteral("reason"))) == QLatin1String("not_allowed")
                                ? QStringLiteral("لم يُقبل سجل من ") + label +
                                      QStringLiteral(": ليس من صلاحيات هذا المستخدم")
                                : QStringLiteral("لم يقبل الخادم سجلاً من ") + label;
        _log(QStringLiteral("rejected"), msg, table, text(e.value(QStringLiteral("id"))));
    }

    // A dirty mark is cleared only where the row is still exactly as it was read: "updated_at"
    // has whole seconds, so an edit made in the same second as the read would otherwise be
    // taken for sent and never reach the server.
    m_db->tx([&](LocalDb::Tx&) {
        for (const auto& [table, row] : sent) {
            const QStringList& columns = Schema::table(table)->columns;
            QString sql =
                QStringLiteral("UPDATE ") + table + QStringLiteral(" SET _dirty = 0 WHERE id = ?");
            QVariantList args{row.value(QStringLiteral("id"))};
            for (const QString& c : columns) {
                if (c == QLatin1String("id")) continue;
                sql += QStringLiteral(" AND ") + c + QStringLiteral(" IS ?");
                args << row.value(c);
            }
            m_db->exec(sql, args);
        }
        for (const Row& d : deletions)
            m_db->exec(QStringLiteral("DELETE FROM _deletions WHERE table_name = ? AND row_id = ?"),
                       {d.value(QStringLiteral("table_name")), d.value(QStringLiteral("row_id"))});
    });
    if (full) m_again = true;
}

QJsonObject Desk::_files(const QJsonObject& tables) {
    QJsonObject files;
    for (const QJsonValue& v : tables.value(QStringLiteral("cl_attachments")).toArray()) {
        const QString id = text(v.toObject().value(QStringLiteral("id")));
        const auto path = m_db->get(QStringLiteral("file:") + id);
        if (!path || path->isEmpty()) continue;
        const QFileInfo info(*path);
        if (!info.isFile() || info.size() > kMaxFile) continue;
        QFile f(*path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        files.insert(id, QString::fromLatin1(f.readAll().toBase64()));
    }
    return files;
}

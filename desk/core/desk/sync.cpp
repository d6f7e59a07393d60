// The synchronisation run: one at a time with at most one repetition, the loop that decides
// when to run, and the sync log. The push is in push.cpp, the pull in pull.cpp.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/sync_run.h"

#include <QCoroSignal>

namespace {

constexpr int kLoopMs = 10'000;
// The cadence of the loop: a synchronisation is due this long after the last success, longer
// once the user has been idle, and sooner again while offline.
constexpr qint64 kIdleAfterSeconds = 300;
constexpr qint64 kDueSeconds = 30;
constexpr qint64 kDueIdleSeconds = 120;
constexpr qint64 kRetryOfflineSeconds = 20;
// Notices are asked again after this long, or after the idle interval when idle.
constexpr qint64 kNoticesEverySeconds = 55;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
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
            // While a backlog leaves in rounds, the pull waits for the last of them: each
            // round would otherwise wait on the server storing the next, and the pull at the
            // end brings what the server changed in all of them.
            if (!m_pushAhead) co_await _pull();
        } while (m_again);
        ok = true;
    } catch (const ApiError& e) {
        _dropPushAhead();
        if (e.status() == 401) {
            _unlinked();
        } else if (e.status() == 403 && e.body() &&
                   text(e.body()->value(QStringLiteral("reason"))) ==
                       QLatin1String("member_inactive")) {
            // The server no longer serves this device: the member who governs it was
            // stopped. The workstation locks out the way it does when the pulled members
            // show the signed-in member inactive.
            m_syncState = SyncState::error;
            m_syncMessage = e.message();
            m_syncLog.add(QStringLiteral("error"), e.message());
            _lockOut();
        } else {
            m_syncState = e.offline() ? SyncState::offline : SyncState::error;
            m_syncMessage = e.message();
            if (!m_lastSync) m_lastSync = QDateTime::currentDateTime();
            if (!e.offline()) m_syncLog.add(QStringLiteral("error"), e.message());
        }
    } catch (const std::exception& e) {
        _dropPushAhead();
        m_syncState = SyncState::error;
        m_syncMessage = QStringLiteral("تعذّرت المزامنة: ") + QString::fromUtf8(e.what());
        m_syncLog.add(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }

    if (ok) {
        m_syncState = SyncState::idle;
        m_syncMessage.reset();
        m_lastSync = QDateTime::currentDateTime();
        m_db->put(kv::lastSync, m_lastSync->toString(Qt::ISODateWithMs));
        const qint64 idle = m_lastActivity.secsTo(QDateTime::currentDateTime());
        const qint64 interval = idle < kIdleAfterSeconds ? kNoticesEverySeconds : kDueIdleSeconds;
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
    m_db->put(kv::lastSync, m_lastSync->toString(Qt::ISODateWithMs));
    m_syncState = SyncState::idle;
    m_syncMessage.reset();
    m_pending = m_db->pending();
    m_stage = Stage::ready;
    startLoop();
    Q_EMIT changed();
}

void Desk::startLoop() {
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

void Desk::stopLoop() {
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
        const qint64 interval = idle >= kIdleAfterSeconds ? kDueIdleSeconds : kDueSeconds;
        if (since < interval) {
            if (m_syncState != SyncState::offline) return;
            if (since < kRetryOfflineSeconds) return;
        }
    }
    syncNow();
}

void Desk::_unlinked() {
    stopLoop();
    m_syncState = SyncState::error;
    m_syncMessage = QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.");
    _forgetLink();
    m_stage = Stage::setup;
    Q_EMIT changed();
}

// ---- sync log ------------------------------------------------------------------------------

void Desk::clearLog() {
    m_syncLog.clear();
    Q_EMIT changed();
}

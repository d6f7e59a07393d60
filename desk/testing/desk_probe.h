// DeskProbe: puts a Desk into a given state without a server, for the screenshot command
// and the interface tests (sync states, notices, update offers, members and roles).
#pragma once

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"

#include <QJsonArray>

struct DeskProbe {
    static void workspace(Desk& d, const QJsonObject& ws, const QList<QJsonObject>& members) {
        d.m_workspace = ws;
        d.m_members = members;
        Q_EMIT d.changed();
    }
    static void account(Desk& d, const QJsonObject& account) {
        d.m_account = account;
        Q_EMIT d.changed();
    }
    // Signs `user` in (ready) or, with none, leaves the stage at `stage`.
    static void stage(Desk& d, Stage stage, const std::optional<QJsonObject>& user = {}) {
        d.m_stage = stage;
        d.m_user = user;
        Q_EMIT d.changed();
    }
    static void sync(Desk& d, SyncState state, int pending, std::optional<QDateTime> last = {},
                     std::optional<QString> message = {}) {
        d.m_syncState = state;
        d.m_pending = pending;
        d.m_lastSync = std::move(last);
        d.m_syncMessage = std::move(message);
        Q_EMIT d.changed();
    }
    static void notices(Desk& d, const QList<QJsonObject>& list) {
        d.m_notices = list;
        int unread = 0;
        for (const auto& n : list)
            if (!util::b(n.value(QStringLiteral("read")).toVariant())) ++unread;
        d.m_unread = unread;
        Q_EMIT d.changed();
    }
    static void update(Desk& d, std::optional<QJsonObject> offer, std::optional<double> progress) {
        d.m_update = std::move(offer);
        d.m_updateProgress = progress;
        Q_EMIT d.changed();
    }
    static void pull(Desk& d, std::optional<double> progress, const QString& label) {
        d.m_pullProgress = progress;
        d.m_pullLabel = label;
        Q_EMIT d.changed();
    }
    static void lockMessage(Desk& d, const QString& message) { d.m_lockMessage = message; }
    static void blocked(Desk& d, const QDateTime& until) { d.m_blockedUntil = until; }
    // Links the Desk to `server` with a made-up token (for screens that wait on requests).
    static void api(Desk& d, const QString& server) {
        d.m_api = std::make_unique<Api>(server, QStringLiteral("probe-token"), d.product().version,
                                        d.product().code);
    }
    static void syncLog(Desk& d, const QList<QJsonObject>& log) {
        d.m_syncLog.m_entries = log;
        Q_EMIT d.changed();
    }

    // State that only tests read: the local-change timer and when activity was last seen,
    // whether a synchronisation was asked for during the running one, the sign-in failures
    // counted, when notices were last loaded and the forced-lock message not yet shown.
    static QTimer* changeTimer(const Desk& d) { return d.m_changeTimer; }
    static QDateTime lastActivity(const Desk& d) { return d.m_lastActivity; }
    static bool again(const Desk& d) { return d.m_again; }
    static int failedSignIns(const Desk& d) { return d.m_failedSignIns; }
    static std::optional<QDateTime> noticesAt(const Desk& d) { return d.m_noticesAt; }
    static std::optional<QString> lockMessage(const Desk& d) { return d.m_lockMessage; }
    // Where the application ends after handing over to an installer, in place of quitting.
    static void exitHandler(Desk& d, std::function<void(int)> handler) {
        d.m_exit = std::move(handler);
    }

    // The synchronisation's steps one at a time, for tests and benches that drive a single
    // step: a pull or a push alone, a local change announced.
    static QCoro::Task<void> pullOnly(Desk& d) { return d._pull(); }
    static QCoro::Task<void> pushOnly(Desk& d) { return d._push(); }
    static void localChange(Desk& d) { d._onLocalChange(); }

    // The update offer's version rule.
    static bool newer(const QString& remote, const QString& local) {
        return Desk::_newer(remote, local);
    }
};

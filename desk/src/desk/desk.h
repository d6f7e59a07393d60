// Desk: the one application-state object. It owns the local database, the server client
// once linked, the workspace, members and signed-in member, synchronisation status,
// notices, the update offer and the sync log, and emits changed() after each group of
// changes.
#pragma once

#include "desk/product.h"
#include "util/values.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Gathers the program's state in one QObject, so that other code reads it through getters and
// learns of changes from one signal. Absence shows in the type: a missing client is a null
// pointer, while a missing member, progress value or last synchronisation is an empty optional, so
// callers test before use. boot() hands the object over in a unique_ptr; users such as DeskPdf
// keep a plain reference and must not outlive it.
class Api;
class LocalDb;

enum class Stage { setup = 0, locked = 1, ready = 2 };
enum class SyncState { idle = 0, syncing = 1, offline = 2, error = 3 };

[[nodiscard]] QString stageName(Stage s);
[[nodiscard]] QString syncStateName(SyncState s);

class Desk final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Desk)

public:
    using Hook = std::function<QCoro::Task<void>()>;

    // Opens and migrates the database, restores the saved state and sets up alerts.
    [[nodiscard]] static std::unique_ptr<Desk> boot();
    // Takes ownership of the database; db() dereferences it unchecked, so the pointer must not be
    // null.
    explicit Desk(std::unique_ptr<LocalDb> db);
    // Defined out of line because LocalDb and Api are only forward-declared here, and unique_ptr
    // needs their complete types to delete them.
    ~Desk() override;

    // State.
    [[nodiscard]] const Product& product() const { return Product::clinic(); }
    // The reference is non-const although the method is const, so holding a const Desk does not
    // make the database read-only.
    [[nodiscard]] LocalDb& db() const { return *m_db; }
    [[nodiscard]] Stage stage() const { return m_stage; }
    // Null while no client is set. Desk keeps ownership, so callers must not delete the pointer or
    // keep it past a change of client.
    [[nodiscard]] Api* api() const { return m_api.get(); }
    [[nodiscard]] const QJsonObject& workspace() const { return m_workspace; }
    // A reference to the live list, not a snapshot: take a copy to hold it across a co_await,
    // where the list may be replaced.
    [[nodiscard]] const QList<QJsonObject>& members() const { return m_members; }
    [[nodiscard]] const std::optional<QJsonObject>& user() const { return m_user; }
    [[nodiscard]] QString deviceId() const { return m_deviceId; }
    [[nodiscard]] SyncState syncState() const { return m_syncState; }
    [[nodiscard]] std::optional<QString> syncMessage() const { return m_syncMessage; }
    [[nodiscard]] std::optional<QDateTime> lastSync() const { return m_lastSync; }
    [[nodiscard]] int pending() const { return m_pending; }
    [[nodiscard]] std::optional<double> pullProgress() const { return m_pullProgress; }
    [[nodiscard]] QString pullLabel() const { return m_pullLabel; }
    [[nodiscard]] const QJsonObject& account() const { return m_account; }
    [[nodiscard]] const QList<QJsonObject>& notices() const { return m_notices; }
    [[nodiscard]] int unread() const { return m_unread; }
    [[nodiscard]] const QList<QJsonObject>& syncLog() const { return m_syncLog; }
    [[nodiscard]] const std::optional<QJsonObject>& update() const { return m_update; }
    [[nodiscard]] QDateTime lastActivity() const { return m_lastActivity; }
    [[nodiscard]] std::optional<QDateTime> noticesAt() const { return m_noticesAt; }
    [[nodiscard]] bool openNotices() const { return m_openNotices; }
    // Hands out the list itself, so callers can add or remove hooks, and doing so emits no signal.
    // A hook is a function that returns a task, so it can be called again for each run.
    [[nodiscard]] QList<Hook>& hooks() { return m_hooks; }
    [[nodiscard]] QTimer* loopTimer() const { return m_loopTimer; }
    [[nodiscard]] QTimer* changeTimer() const { return m_changeTimer; }
    [[nodiscard]] bool again() const { return m_again; }
    [[nodiscard]] int failedSignIns() const { return m_failedSignIns; }
    [[nodiscard]] QDateTime blockedUntil() const { return m_blockedUntil; }
    [[nodiscard]] std::optional<QString> lockMessage() const { return m_lockMessage; }
    // Reads the in-flight flag, not syncState(); the two are separate members.
    [[nodiscard]] bool syncing() const { return m_inFlight; }
    [[nodiscard]] std::optional<double> updateProgress() const { return m_updateProgress; }

    // Derived getters.
    [[nodiscard]] QStringList modules() const;
    [[nodiscard]] QString userRole() const;
    [[nodiscard]] bool isDoctor() const;
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] QStringList permissions() const;
    [[nodiscard]] bool can(const QString& permission) const;
    [[nodiscard]] QString userName() const;
    [[nodiscard]] QString memberName(const QVariant& id) const;
    [[nodiscard]] QString roleLabel() const;
    [[nodiscard]] QString currency() const;
    [[nodiscard]] QString wsName() const;
    [[nodiscard]] QString wsSlug() const;
    [[nodiscard]] QString kind() const { return QStringLiteral("clinic"); }
    // Payment method code -> Arabic label, in the account's order.
    [[nodiscard]] QList<QPair<QString, QString>> paymentMethods() const;

    // Marks user or local-data activity now and returns that time.
    QDateTime activity();
    void lock();
    void setOpenNotices(bool open);
    // Signs a member in (sets the user and the ready stage); used by linking and sign-in.
    void setUser(const std::optional<QJsonObject>& user);

    // One synchronisation pass.
    QCoro::Task<void> syncNow();

    void _restore();
    void _onLocalChange();

Q_SIGNALS:
    // Carries no detail of what changed, so a receiver reads the getters it depends on again.
    void changed();

private:
    // Declared first and therefore destroyed last among the members: the client and the hooks are
    // gone before the database is.
    std::unique_ptr<LocalDb> m_db;
    Stage m_stage = Stage::setup;
    std::unique_ptr<Api> m_api;
    QJsonObject m_workspace;
    QList<QJsonObject> m_members;
    std::optional<QJsonObject> m_user;
    QString m_deviceId;
    SyncState m_syncState = SyncState::idle;
    std::optional<QString> m_syncMessage;
    std::optional<QDateTime> m_lastSync;
    int m_pending = 0;
    // Empty is distinct from 0.0, so no progress to report differs from progress at its start.
    std::optional<double> m_pullProgress;
    QString m_pullLabel;
    QJsonObject m_account;
    QList<QJsonObject> m_notices;
    int m_unread = 0;
    QList<QJsonObject> m_syncLog;
    std::optional<QJsonObject> m_update;
    // Starts at the construction time, so the value is valid before the first call of activity().
    QDateTime m_lastActivity = QDateTime::currentDateTime();
    std::optional<QDateTime> m_noticesAt;
    bool m_openNotices = false;
    QList<Hook> m_hooks;
    // Both timers are null until assigned, and their getters return them unchecked.
    QTimer* m_loopTimer = nullptr;
    QTimer* m_changeTimer = nullptr;
    bool m_again = false;
    int m_failedSignIns = 0;
    // A valid time in the past, so comparing it with the current time finds no block on a new
    // Desk.
    QDateTime m_blockedUntil{QDate(2000, 1, 1), QTime(0, 0)};
    std::optional<QString> m_lockMessage;
    bool m_inFlight = false;
    std::optional<double> m_updateProgress;
};

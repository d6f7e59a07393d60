// Desk: the one application-state object. It owns the local database, the server client
// once linked, the workspace, members and signed-in member, synchronisation status,
// notices, the update offer and the sync log, and emits changed() after each group of
// changes.
#pragma once

#include "desk/core/desk/product.h"
#include "desk/core/desk/sync_log.h"
#include "desk/core/util/values.h"

#include <QByteArrayView>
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
#include <utility>

class Api;
class ApiError;
class LocalDb;
class TokenStore;
struct SyncRun;

enum class Stage { setup = 0, locked = 1, ready = 2 };
enum class SyncState { idle = 0, syncing = 1, offline = 2, error = 3 };

[[nodiscard]] QString stageName(Stage s);
[[nodiscard]] QString syncStateName(SyncState s);

class Desk final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Desk)
    // Sets state directly for the screenshot command and the interface tests.
    friend struct DeskProbe;

public:
    using Hook = std::function<QCoro::Task<void>()>;

    // Opens and migrates the database, restores the saved state and sets up alerts for
    // the application `product`.
    [[nodiscard]] static std::unique_ptr<Desk> boot(const Product& product);
    // The same over the database of the data folder `dir` (several desks in one process).
    [[nodiscard]] static std::unique_ptr<Desk> bootAt(const Product& product, const QString& dir);
    Desk(Product product, std::unique_ptr<LocalDb> db);
    ~Desk() override;

    // State.
    [[nodiscard]] const Product& product() const { return m_product; }
    [[nodiscard]] LocalDb& db() const { return *m_db; }
    [[nodiscard]] Stage stage() const { return m_stage; }
    [[nodiscard]] Api* api() const { return m_api.get(); }
    [[nodiscard]] const QJsonObject& workspace() const { return m_workspace; }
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
    [[nodiscard]] const QList<QJsonObject>& syncLog() const { return m_syncLog.entries(); }
    [[nodiscard]] const std::optional<QJsonObject>& update() const { return m_update; }
    [[nodiscard]] bool openNotices() const { return m_openNotices; }
    [[nodiscard]] QList<Hook>& hooks() { return m_hooks; }
    [[nodiscard]] QDateTime blockedUntil() const { return m_blockedUntil; }
    // Hands the forced-lock message to the lock screen once and forgets it.
    [[nodiscard]] std::optional<QString> takeLockMessage() {
        return std::exchange(m_lockMessage, {});
    }
    [[nodiscard]] bool syncing() const { return static_cast<bool>(m_inFlight); }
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
    // Payment method code -> Arabic label, in the account's order.
    [[nodiscard]] QList<QPair<QString, QString>> paymentMethods() const;

    // Marks user or local-data activity now and returns that time.
    QDateTime activity();
    void lock();
    void setOpenNotices(bool open);
    // Signs a member in (sets the user and the ready stage); used by linking and sign-in.
    void setUser(const std::optional<QJsonObject>& user);

    // ---- synchronisation (sync.cpp, pull.cpp) ----
    // The pages one synchronisation pulls at most; a longer pull continues in the next one.
    static constexpr int kMaxPullPages = 2000;
    // Completes when the synchronisation covering this request ends; never throws.
    QCoro::Task<void> syncNow();
    // The pull right after linking, with progress; failures propagate. Ends at `ready`.
    QCoro::Task<void> firstSync();
    void clearLog();

    // ---- linking and sign-in (account.cpp) ----
    // Pairs with `server`; answers the workspaces to choose from when the account has several
    // and none was given (409), else nothing. Throws ApiError.
    QCoro::Task<std::optional<QList<QJsonObject>>>
    link(QString email, QString server, QString password, std::optional<QString> workspace = {});
    // Ends at `ready` or throws ApiError with the message for the lock screen.
    QCoro::Task<void> signIn(QString email, QString password);
    // Nothing when the workstation was unlinked, else why not.
    QCoro::Task<std::optional<QString>> relinkFromLock();
    // Never fails: the local wipe always happens.
    QCoro::Task<void> unlink();
    // Records workspace-setting changes for the server and applies them locally.
    void changeWorkspace(const QJsonObject& changes);
    [[nodiscard]] std::optional<QString> lastEmail();

    // ---- notices and alerts (notices.cpp) ----
    QCoro::Task<void> loadNotices();
    QCoro::Task<void> readNotices(std::optional<QString> id = {});
    // Raises a desktop alert once per key.
    void alert(const QString& key, const QString& title, const QString& body);

    // ---- updates, backup and contact (updates.cpp, backup.cpp) ----
    QCoro::Task<void> checkUpdate();
    // Downloads, verifies, backs up and runs the installer, then ends the application.
    QCoro::Task<void> installUpdate();
    // The daily copy (or with `force` the before-update copy); never fails.
    QCoro::Task<void> backup(bool force = false);
    // The WhatsApp click-to-chat link of the sales contact of `server`.
    QCoro::Task<QString> salesWhatsApp(QString server, QString message);

    // ---- attachment files (files.cpp) ----
    // The local path of an attachment's content, downloading it by id when missing.
    // Throws ApiError (or a plain error for an id that is not a row id).
    QCoro::Task<QString> attachmentPath(QString id);

    // ---- the background cadence ----
    // Starts the synchronisation loop and the local-change listener (done on reaching
    // `ready`); a one-shot command or a test that drives synchronisation itself stops them.
    void startLoop();
    // Stops the loop and change timers and detaches the change listener.
    void stopLoop();
    // The folder of the backup copies; empty when no profile folder is known.
    [[nodiscard]] static QString backupDir();

Q_SIGNALS:
    void changed();
    // What signIn is doing now, in the words the sign-in screen shows under its button:
    // checking the password here, or with the clinic's server for a member new to this
    // device, then saving the sign-in on the device, then opening the clinic (the window
    // that follows is built before anything else is drawn).
    void signInStep(const QString& text);

private:
    // ---- the steps behind the public operations ----
    void _restore();
    void _onLocalChange();
    QCoro::Task<void> _sync();
    QCoro::Task<void> _push();
    // One push request (push.cpp): read from the database, then settled by its answer.
    struct PushRound;
    // The next round of the rows marked for the push; after the rows of `travelling` (a round
    // still on its way) when given. Null when nothing waits.
    [[nodiscard]] std::shared_ptr<PushRound> _readPush(const PushRound* travelling);
    void _landPush(PushRound& round, const QJsonObject& answer);
    void _dropPushAhead();
    QCoro::Task<void> _pull(bool progress = false);
    // A first page's context, step by step: `raw` is the page's text, read for what the
    // parsed object loses (key order).
    void _context(const QJsonObject& page, QByteArrayView raw = {});
    // Whether a page's context (workspace, account, members, rates, drugs, deletions) holds
    // anything the last page did not; remembers this one.
    [[nodiscard]] bool _contextChanged(const QJsonObject& page);
    // The workspace of the page (or the one held), with unsent local settings over it.
    void _storeWorkspace(const QJsonValue& workspace);
    // The account of the page, when it has one, with its payment methods' order.
    void _storeAccount(const QJsonValue& account, QByteArrayView raw);
    void _storeMembers(const QJsonArray& members);
    // Locks out the signed-in member when no longer an active member of the workspace.
    void _checkAccess();
    void _unlinked();
    // Forgets the signed-in member's offline verifier and locks with the message that the
    // member's access was stopped.
    void _lockOut();
    void _tick();
    // The Base64 content of an attachment as a JSON string, or nothing when it has none here.
    [[nodiscard]] QByteArray _fileText(const QString& id);
    QCoro::Task<void> _recheck(QString email, QString password, QString key);
    [[nodiscard]] static QString _deviceName();
    void _failed();
    // Turns a failed online sign-in into the lock screen's error; always throws.
    [[noreturn]] void _signInFailed(const ApiError& e, bool known);
    void _toastNew();
    [[nodiscard]] static bool _newer(const QString& remote, const QString& local);
    void _storeLink(const QString& server, const QString& token);
    void _forgetLink();
    void _clearLinkedState();
    [[nodiscard]] TokenStore& _tokens();
    QCoro::Task<std::optional<QString>> _askContact(QString server);

    Product m_product;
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
    std::optional<double> m_pullProgress;
    QString m_pullLabel;
    QJsonObject m_account;
    QList<QJsonObject> m_notices;
    int m_unread = 0;
    SyncLog m_syncLog;
    std::optional<QJsonObject> m_update;
    QDateTime m_lastActivity = QDateTime::currentDateTime();
    std::optional<QDateTime> m_noticesAt;
    bool m_openNotices = false;
    QList<Hook> m_hooks;
    QTimer* m_loopTimer = nullptr;
    QTimer* m_changeTimer = nullptr;
    // The last pulled page's context as compact JSON, to tell whether the next one changed it.
    QByteArray m_contextPrint;
    // Rows this workstation's pushes stored on the server since its last complete pull, by
    // table: the pull brings them back, and those that come back unchanged are not rewritten.
    QHash<QString, QSet<QByteArray>> m_pushedSincePull;
    // A full push round still travelling while the pull after it runs; taken by the next push
    // of the same run.
    std::shared_ptr<PushRound> m_pushAhead;
    bool m_again = false;
    int m_failedSignIns = 0;
    QDateTime m_blockedUntil{QDate(2000, 1, 1), QTime(0, 0)};
    std::optional<QString> m_lockMessage;
    std::shared_ptr<SyncRun> m_inFlight;
    std::optional<double> m_updateProgress;
    std::unique_ptr<TokenStore> m_tokens;
    QMetaObject::Connection m_changeHook;
    // Where the application ends after handing over to an installer (default: quit).
    std::function<void(int)> m_exit;
};

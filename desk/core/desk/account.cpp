// Linking (pairing), sign-in online and offline with its throttle, the background password
// check, relinking, unlinking and workspace-setting changes.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/token_store.h"
#include "desk/core/desk/verifier.h"
#include "desk/core/util/money.h"
#include "desk/core/util/plural.h"
#include "desk/core/util/worker.h"

#include <QFileInfo>
#include <QSysInfo>

namespace {

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}
QString keyOf(const QString& email) {
    return kv::passwordPrefix + email.trimmed().toLower();
}

// Messages and request bodies are built outside the coroutines: GCC 12 miscompiles
// initializer lists inside a co_await expression.
QString firstSignInNeedsNetwork() {
    return QStringLiteral("هذا الحساب لم يدخل على هذا الجهاز من قبل، ويلزم الإنترنت لأول دخول.");
}

QString notMemberMessage(const QString& name) {
    return QStringLiteral("هذا الحساب لا يتبع ") +
           (name.isEmpty() ? QStringLiteral("هذا الحساب") : name) +
           QStringLiteral(
               ". هذا الجهاز مربوط بها، ولتشغيله لحساب آخر اضغط «ربط الجهاز بحساب آخر».");
}

QString recheckMessage(bool notMember, const QString& name) {
    if (notMember)
        return QStringLiteral("هذا الحساب لم يعد ضمن ") +
               (name.isEmpty() ? QStringLiteral("العيادة") : name) +
               QStringLiteral(". ادخل بحساب آخر.");
    // Every other refusal that _recheck() acts on is told as a changed password.
    return QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة.");
}

// The address is trimmed but keeps its case, unlike in keyOf(); the password goes exactly as
// typed, spaces included.
QJsonObject verifyBody(const QString& email, const QString& password) {
    return {{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("password"), password}};
}

QString unsentMessage(int pending, const QString& name) {
    return QStringLiteral("على هذا الجهاز ") + util::changesCount(pending) +
           QStringLiteral(" بانتظار الإرسال. ادخل بحساب ") + name +
           QStringLiteral(" وزامن أولاً (يلزم الإنترنت).");
}

// A fresh offline verifier record. The derivation takes most of a second: it runs on a
// worker thread while this thread's event loop goes on turning.
QCoro::Task<QJsonObject> deriveVerifier(QString email, QString password, QJsonObject user) {
    // The captures are copies, so the worker thread never reads this coroutine's own variables.
    const auto make = [email, password, user] {
        return OfflineVerifier::make(email, password, user);
    };
    const QJsonObject record = co_await util::onWorker<QJsonObject>(make);
    co_return record;
}

// Whether the password matches the stored record; as long as a derivation, on a worker too.
QCoro::Task<bool> verifyOffline(QString email, QString password, QJsonObject record) {
    const auto check = [email, password, record] {
        return OfflineVerifier::verify(email, password, record);
    };
    const bool known = co_await util::onWorker<bool>(check);
    co_return known;
}

} // namespace

QString Desk::_deviceName() {
    const QString host = QSysInfo::machineHostName();
    return (host.isEmpty() ? Api::platformName() : host) + QStringLiteral(" — Clinic");
}

void Desk::_failed() {
    // From the fifth failure on, each failure blocks sign-in for 30 s more than the last.
    constexpr int kFreeFailures = 5;
    constexpr int kBlockStepSeconds = 30;
    // With five free failures the fifth blocks for (5 - 5 + 1) * 30 = 30 s, the sixth for 60 s and
    // the seventh for 90 s. The count lives in memory only, and signIn() refuses attempts until
    // m_blockedUntil has passed.
    ++m_failedSignIns;
    if (m_failedSignIns >= kFreeFailures)
        m_blockedUntil = QDateTime::currentDateTime().addSecs(
            qint64(m_failedSignIns - kFreeFailures + 1) * kBlockStepSeconds);
}

std::optional<QString> Desk::lastEmail() {
    return m_db->get(kv::lastEmail);
}

// ---- the link record and its protected token --------------------------------------------

TokenStore& Desk::_tokens() {
    // Made on first use, in the folder that holds the database file.
    if (!m_tokens) m_tokens = std::make_unique<TokenStore>(QFileInfo(m_db->path()).absolutePath());
    return *m_tokens;
}

// m_deviceId must already be the new device's, because the token is protected with it and the
// record repeats it. A link record that is still there passes on its "linked_at"; link() forgets
// the old record first, so a new link gets the present time.
void Desk::_storeLink(const QString& server, const QString& token) {
    const auto previous = m_db->getJson(kv::link);
    const QString linkedAt = previous ? text(previous->value(QStringLiteral("linked_at")))
                                      : QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    m_db->putJson(kv::link,
                  QJsonObject{{QStringLiteral("server"), server},
                              {QStringLiteral("token"), _tokens().protect(token, m_deviceId)},
                              {QStringLiteral("device_id"), m_deviceId},
                              {QStringLiteral("linked_at"), linkedAt}});
}

void Desk::_forgetLink() {
    // The token store is told to forget the stored form of the token, which only the record holds,
    // so this comes before the record is cleared and, in link() and unlink(), before the database
    // is wiped.
    if (const auto link = m_db->getJson(kv::link))
        _tokens().forget(text(link->value(QStringLiteral("token"))));
    m_db->put(kv::link, std::nullopt);
}

// Resets what is held in memory about the linked workspace. The stage, the client, the device id
// and the pending count are left to the caller, as is emitting changed().
void Desk::_clearLinkedState() {
    m_workspace = {};
    m_members.clear();
    m_account = {};
    m_user.reset();
    m_syncLog.reset();
    m_notices.clear();
    m_unread = 0;
    m_noticesAt.reset();
    m_lastSync.reset();
    m_syncState = SyncState::idle;
    m_syncMessage.reset();
    m_lockMessage.reset();
    m_update.reset();
    m_db->setWorkspaceId(0);
}

// ---- linking ----------------------------------------------------------------------------

QCoro::Task<std::optional<QList<QJsonObject>>>
Desk::link(QString email, QString server, QString password, std::optional<QString> workspace) {
    // The new client stays local until the pairing has succeeded, so a refused password or a lost
    // connection leaves the present link and its client as they were.
    auto api = std::make_unique<Api>(server, QString(), product().version, product().nameEn);
    const QJsonObject body{
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("workspace"),
         workspace ? QJsonValue(*workspace) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("device_name"), _deviceName()},
        {QStringLiteral("platform"), Api::platformName().toLower() + u'-' + product().code},
        {QStringLiteral("app_version"), product().version},
        {QStringLiteral("local_login"), true},
        {QStringLiteral("kind"), product().code},
    };
    QJsonObject answer;
    std::optional<QList<QJsonObject>> choices;
    try {
        answer = co_await api->post(QStringLiteral("pair"), body);
    } catch (const ApiError& e) {
        const QJsonValue list =
            e.body() ? e.body()->value(QStringLiteral("pharmacies")) : QJsonValue();
        // Only a 409 that carries a list means a choice of workspace: the caller is to call again
        // with one of them. An empty list still comes back as a list, not as nothing, and every
        // other error goes on to the caller.
        if (e.status() != 409 || !list.isArray()) throw;
        choices.emplace();
        for (const QJsonValue& w : list.toArray())
            choices->append(w.toObject());
    }
    if (choices) co_return choices;

    const QString token = text(answer.value(QStringLiteral("token")));
    if (token.isEmpty()) throw ApiError(QStringLiteral("لم يُرسل الخادم رمز الربط."));
    // The offline sign-in verifier is derived before any state changes, so that nothing
    // sees a half-linked workstation while the event loop turns.
    const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
    // The address comes from the server's answer, not from what was typed; the verifier is both
    // derived from it and filed under it.
    const QString userEmail = text(user.value(QStringLiteral("email")));
    const QJsonObject verifier = co_await deriveVerifier(userEmail, password, user);
    // From here to changed() there is no co_await, so the switch from the old link to the new one
    // happens in one go. The loop stops first, so that no timer or change listener works on a
    // database being wiped.
    stopLoop();
    _forgetLink();
    api->setToken(token);
    m_api = std::move(api);
    m_deviceId = text(answer.value(QStringLiteral("device_id")));

    // The wipe comes before the new link, workspace and verifier are written, as it would
    // otherwise take them too.
    m_db->wipe();
    _clearLinkedState();
    _storeLink(m_api->server(), token);
    m_workspace = answer.value(QStringLiteral("workspace")).toObject();
    m_db->putJson(kv::workspace, m_workspace);
    m_db->setWorkspaceId(util::i(m_workspace.value(QStringLiteral("id")).toVariant()));
    Money::setCurrency(currency());

    m_db->putJson(keyOf(userEmail), verifier);
    m_user = user;
    // The member is known but the stage stays at setup: firstSync() moves it to ready once the
    // data is here.
    m_stage = Stage::setup;
    m_pending = m_db->pending();
    Q_EMIT changed();
    co_return std::nullopt;
}

// ---- sign-in ----------------------------------------------------------------------------

QCoro::Task<void> Desk::signIn(QString email, QString password) {
    const QString key = keyOf(email);
    const std::optional<QJsonObject> record = m_db->getJson(key);
    const QDateTime now = QDateTime::currentDateTime();
    // secsTo() drops the fraction, so with 0.4 s left it gives 0; the added second keeps the
    // message from announcing a wait of zero.
    if (m_blockedUntil > now) throw ApiError(util::throttleText(now.secsTo(m_blockedUntil) + 1));

    Q_EMIT signInStep(record ? QStringLiteral("نتحقق من كلمة المرور على هذا الجهاز…")
                             : QStringLiteral("نتحقق من حسابك لدى خادم العيادة…"));
    // A matching record opens the desk at once and the server is asked afterwards. A missing
    // record, or one that does not match, leaves the decision to the server, so a password changed
    // on the website works here at the first try.
    bool known = false;
    if (record) {
        const QJsonObject stored = *record;
        known = co_await verifyOffline(email, password, stored);
    }
    if (known) {
        const QJsonObject user = record->value(QStringLiteral("user")).toObject();
        // A verifier of an older, weaker form is replaced now that the password is known.
        if (!OfflineVerifier::current(*record)) {
            const QJsonObject upgraded = co_await deriveVerifier(email, password, user);
            m_db->putJson(key, upgraded);
        }
        m_user = user;
        m_failedSignIns = 0;
        // Not awaited, so signing in does not wait for the network. It starts after the upgraded
        // verifier is stored, since a refusal deletes that record and a later write would bring it
        // back, and after m_user is set, which it compares.
        QCoro::connect(_recheck(email, password, key), this, [] {});
        m_db->put(kv::lastEmail, email.trimmed());
        m_stage = Stage::ready;
        Q_EMIT signInStep(QStringLiteral("نفتح العيادة…"));
        Q_EMIT changed();
        startLoop();
        co_return;
    }

    if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
    QJsonObject answer;
    std::optional<ApiError> failure;
    const QJsonObject request = verifyBody(email, password);
    try {
        answer = co_await m_api->post(QStringLiteral("verify"), request);
    } catch (const ApiError& e) {
        failure = e;
    }
    // Always throws, so the code below runs only with an answer. A record that exists at this
    // point is one the password did not match.
    if (failure) _signInFailed(*failure, record.has_value());

    const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
    Q_EMIT signInStep(QStringLiteral("نحفظ بيانات الدخول على هذا الجهاز ليعمل دون إنترنت…"));
    const QJsonObject verifier = co_await deriveVerifier(email, password, user);
    m_user = user;
    // Takes the place of a record that did not match, so the next sign-in with this password needs
    // no network.
    m_db->putJson(keyOf(email), verifier);
    m_db->put(kv::lastEmail, email.trimmed());
    m_stage = Stage::ready;
    Q_EMIT signInStep(QStringLiteral("نفتح العيادة…"));
    Q_EMIT changed();
    startLoop();
}

void Desk::_signInFailed(const ApiError& e, bool known) {
    if (e.offline()) {
        // Offline, a stored record has already proved the password wrong, so the attempt counts
        // towards the block. Without a record nothing was compared, and nothing is counted.
        if (known) {
            _failed();
            throw ApiError(QStringLiteral("كلمة المرور غير صحيحة."));
        }
        throw ApiError(firstSignInNeedsNetwork());
    }
    if (e.status() == 401) {
        _unlinked();
        throw e;
    }
    // Tested ahead of the plain 422, which would count a member of another workspace as a wrong
    // password.
    if (e.body() && text(e.body()->value(QStringLiteral("reason"))) == QLatin1String("not_member"))
        throw ApiError(notMemberMessage(wsName()), 422, e.body());
    if (e.status() == 422) {
        _failed();
        throw ApiError(QStringLiteral("البريد أو كلمة المرور غير صحيحة."), 422, e.body());
    }
    throw e;
}

// Asks the server about a password already accepted here, while the member works. Only a 401 or a
// 422 has consequences; no network, a server error or an unexpected exception leaves the session
// open.
QCoro::Task<void> Desk::_recheck(QString email, QString password, QString key) {
    if (!m_api) co_return;
    std::optional<ApiError> failure;
    const QJsonObject request = verifyBody(email, password);
    try {
        co_await m_api->post(QStringLiteral("verify"), request);
    } catch (const ApiError& e) {
        failure = e;
    } catch (...) {
        co_return;
    }
    if (!failure || failure->offline()) co_return;
    if (failure->status() == 401) {
        _unlinked();
        co_return;
    }
    if (failure->status() != 422) co_return;
    // The record goes even when somebody else has signed in meanwhile, so the refused password no
    // longer opens this device offline. The lock below is only for the member it belongs to.
    m_db->put(key, std::nullopt);
    if (!m_user || text(m_user->value(QStringLiteral("email"))).trimmed().toLower() !=
                       email.trimmed().toLower())
        co_return;
    const bool notMember =
        failure->body() &&
        text(failure->body()->value(QStringLiteral("reason"))) == QLatin1String("not_member");
    // Set before lock(), so that the message is there when the lock screen takes it.
    m_lockMessage = recheckMessage(notMember, wsName());
    lock();
}

// ---- relinking, unlinking and workspace settings -----------------------------------------

QCoro::Task<std::optional<QString>> Desk::relinkFromLock() {
    co_await syncNow();
    m_pending = m_db->pending();
    // unlink() wipes the database whatever is still unsent, so the count is taken afresh after the
    // synchronisation and a single waiting change is enough to refuse.
    if (m_pending > 0) co_return unsentMessage(m_pending, wsName());
    co_await unlink();
    co_return std::nullopt;
}

QCoro::Task<void> Desk::unlink() {
    co_await syncNow();
    // The server forgets the device whenever nothing is left to send, also after a
    // synchronisation that ended in an error: only unsent changes need the device kept.
    if (m_api && m_db->pending() == 0) {
        try {
            const QJsonObject empty;
            co_await m_api->post(QStringLiteral("unpair"), empty);
        } catch (...) {
            // Unlinking never fails: the server forgets the device on its own later.
        }
    }
    // The request above needed the client and its token, so the link is taken down only now: the
    // loop first, then the token while its record can still be read, then the data.
    stopLoop();
    _forgetLink();
    m_db->wipe();
    _clearLinkedState();
    m_api.reset();
    m_deviceId.clear();
    m_stage = Stage::setup;
    m_pending = m_db->pending();
    Q_EMIT changed();
}

void Desk::changeWorkspace(const QJsonObject& changes) {
    // New changes are merged over those still unsent, and the latest value of a key wins: {a: 1}
    // followed by {a: 2, b: 3} leaves {a: 2, b: 3} to send.
    QJsonObject pending = m_db->getJson(kv::workspaceChanges).value_or(QJsonObject{});
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        pending.insert(it.key(), it.value());
        m_workspace.insert(it.key(), it.value());
    }
    // Two records: the changed keys alone, for the server, and the whole workspace with them
    // applied, which is what the desk shows.
    m_db->putJson(kv::workspaceChanges, pending);
    m_db->putJson(kv::workspace, m_workspace);
    Money::setCurrency(currency());
    // The edit waits to be sent like a changed row, and is shown as such at once.
    m_pending = m_db->pending();
    m_db->touch();
    Q_EMIT changed();
}

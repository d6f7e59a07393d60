// Desk construction, start-up restore, derived getters, the activity clock and the
// debounce that turns local changes into a synchronisation.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/alerts/alerts.h"
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/sync_run.h"
#include "desk/core/desk/token_store.h"
#include "desk/core/util/money.h"

#include <QDir>

#include <QJsonDocument>
#include <QPointer>

namespace {
// Local changes that follow each other faster than this share one synchronisation.
constexpr int kChangeDelayMs = 2000;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}
} // namespace

// Without a default label the compiler can warn when a stage is added; the empty result after the
// switch covers a value outside the enum.
QString stageName(Stage s) {
    switch (s) {
    case Stage::setup:
        return QStringLiteral("setup");
    case Stage::locked:
        return QStringLiteral("locked");
    case Stage::ready:
        return QStringLiteral("ready");
    }
    return {};
}

QString syncStateName(SyncState s) {
    switch (s) {
    case SyncState::idle:
        return QStringLiteral("idle");
    case SyncState::syncing:
        return QStringLiteral("syncing");
    case SyncState::offline:
        return QStringLiteral("offline");
    case SyncState::error:
        return QStringLiteral("error");
    }
    return {};
}

std::unique_ptr<Desk> Desk::boot(const Product& product) {
    return bootAt(product, LocalDb::dataDir());
}

// The desk comes back at setup or locked, not ready: restoring a link never signs anybody in.
std::unique_ptr<Desk> Desk::bootAt(const Product& product, const QString& dir) {
    auto desk = std::make_unique<Desk>(
        product, LocalDb::openAt(QDir(dir).filePath(QString::fromLatin1(LocalDb::fileName))));
    desk->_restore();
    Alerts::init(QStringLiteral("Quorvel ") + product.nameEn);
    // Alerts keeps the click handler apart from the desk's lifetime. The pointer turns null when
    // the desk is destroyed, so a late click does nothing.
    QPointer<Desk> guard(desk.get());
    Alerts::onClick([guard] {
        if (guard) guard->setOpenNotices(true);
    });
    return desk;
}

// m_syncLog takes *m_db, the member and not the moved-from parameter. Members are initialised in
// the order of their declaration, so m_db has to stay declared before m_syncLog.
Desk::Desk(Product product, std::unique_ptr<LocalDb> db)
    : m_product(std::move(product)), m_db(std::move(db)), m_syncLog(*m_db) {}

// Defined here, where Api, LocalDb and TokenStore are complete types, as destroying them through a
// unique_ptr requires.
Desk::~Desk() = default;

void Desk::_restore() {
    const auto link = m_db->getJson(kv::link);
    if (!link) {
        m_stage = Stage::setup;
        return;
    }
    const QString server = text(link->value(QStringLiteral("server")));
    // Read before the token, since _storeLink() below uses it when it writes the token back.
    m_deviceId = text(link->value(QStringLiteral("device_id")));
    bool wasClear = false;
    const std::optional<QString> token =
        _tokens().unprotect(text(link->value(QStringLiteral("token"))), &wasClear);
    // A token found in clear is used and written back protected. A protected copy that is
    // gone leaves the client without a token: the server then answers 401 and the
    // workstation returns to setup.
    m_api = std::make_unique<Api>(server, token.value_or(QString()), product().version,
                                  product().nameEn);
    if (wasClear && token) {
        try {
            _storeLink(server, *token);
        } catch (const std::exception&) {
            // Stays as it was until a protected place can be written.
        }
    }

    m_workspace = m_db->getJson(kv::workspace).value_or(QJsonObject{});
    m_db->setWorkspaceId(util::i(m_workspace.value(QStringLiteral("id")).toVariant()));

    m_members.clear();
    const auto members = m_db->getJson(kv::members).value_or(QJsonObject{});
    for (const auto& m : members.value(QStringLiteral("list")).toArray())
        m_members << m.toObject();

    // Text with milliseconds is tried first, then without. If neither form can be read, m_lastSync
    // stays empty instead of holding an invalid date.
    m_lastSync.reset();
    if (const auto raw = m_db->get(kv::lastSync); raw && !raw->isEmpty()) {
        QDateTime t = QDateTime::fromString(*raw, Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(*raw, Qt::ISODate);
        if (t.isValid()) m_lastSync = t;
    }

    m_account = m_db->getJson(kv::account).value_or(QJsonObject{});

    m_syncLog.restore();

    // Has to follow the loading of m_workspace, from which currency() reads.
    Money::setCurrency(currency());
    m_stage = Stage::locked;
    m_pending = m_db->pending();
}

// ---- derived getters -------------------------------------------------------------------

QStringList Desk::modules() const {
    QStringList out;
    const QJsonValue v = m_account.value(QStringLiteral("modules"));
    // A missing or malformed entry gives the same empty list as an account without modules.
    if (!v.isArray()) return out;
    for (const auto& m : v.toArray())
        out << text(m);
    return out;
}

// The role is looked up in the member list by id, compared as text, and not taken from the user's
// own record. Nobody signed in, or a user missing from the list, gives an empty role, which
// isDoctor() and isOwner() answer with false.
QString Desk::userRole() const {
    if (!m_user) return {};
    const QString id = text(m_user->value(QStringLiteral("id")));
    for (const auto& m : m_members)
        if (text(m.value(QStringLiteral("id"))) == id) return text(m.value(QStringLiteral("role")));
    return {};
}

bool Desk::isDoctor() const {
    const QString r = userRole();
    return r == QLatin1String("owner") || r == QLatin1String("manager");
}

bool Desk::isOwner() const {
    return userRole() == QLatin1String("owner");
}

QStringList Desk::permissions() const {
    if (isDoctor())
        return {"discount", "credit",    "returns", "till",     "price",  "items",
                "stock",    "purchases", "orders",  "expenses", "reports"};
    if (m_user) {
        const QString id = text(m_user->value(QStringLiteral("id")));
        for (const auto& m : m_members) {
            if (text(m.value(QStringLiteral("id"))) != id) continue;
            const QJsonValue p = m.value(QStringLiteral("permissions"));
            // Only an array replaces the default rights: ["till"] grants just that one and []
            // grants none, while null or a missing entry leaves the loop for the four defaults at
            // the end.
            if (!p.isArray()) break;
            QStringList out;
            for (const auto& e : p.toArray())
                out << text(e);
            return out;
        }
    }
    return {"discount", "credit", "returns", "till"};
}

bool Desk::can(const QString& permission) const {
    // isDoctor() is asked first, so an owner or manager is also allowed a permission that the
    // fixed list does not name.
    return isDoctor() || permissions().contains(permission);
}

QString Desk::userName() const {
    return m_user ? text(m_user->value(QStringLiteral("name"))) : QString();
}

QString Desk::memberName(const QVariant& id) const {
    const QString wanted = util::s(id);
    for (const auto& m : m_members)
        if (text(m.value(QStringLiteral("id"))) == wanted)
            return text(m.value(QStringLiteral("name")));
    return {};
}

QString Desk::roleLabel() const {
    const QString r = userRole();
    if (r == QLatin1String("owner")) return QStringLiteral("طبيب (المالك)");
    if (r == QLatin1String("manager")) return QStringLiteral("طبيب");
    // An empty or unknown role also ends here, matching the restricted rights such a user gets.
    return QStringLiteral("استقبال");
}

QString Desk::currency() const {
    const QJsonValue c = m_workspace.value(QStringLiteral("currency"));
    // A missing, empty or non-text value falls back, so callers always get a currency code.
    return c.isString() && !c.toString().isEmpty() ? c.toString() : QStringLiteral("SYP");
}

QString Desk::wsName() const {
    return text(m_workspace.value(QStringLiteral("name")));
}
QString Desk::wsSlug() const {
    return text(m_workspace.value(QStringLiteral("slug")));
}

QList<QPair<QString, QString>> Desk::paymentMethods() const {
    const QJsonValue v = m_account.value(QStringLiteral("payment_methods"));
    QList<QPair<QString, QString>> out;
    if (v.isObject() && !v.toObject().isEmpty()) {
        const QJsonObject o = v.toObject();
        // The object's own order, as the pull recorded it; keys it does not name follow.
        QStringList keys;
        // QJsonObject keeps its keys sorted, so the wanted order is stored separately. With
        // methods card, cash and wire and the order cash, old, cash, the result is cash, card,
        // wire: the unknown and the repeated entry are skipped, and the unnamed keys follow.
        for (const auto& k : m_account.value(QStringLiteral("payment_methods_order")).toArray())
            if (o.contains(k.toString()) && !keys.contains(k.toString())) keys << k.toString();
        for (const auto& k : o.keys())
            if (!keys.contains(k)) keys << k;
        for (const auto& k : keys) {
            const QJsonValue label = o.value(k);
            out.append({k, label.isNull() ? QString() : text(label)});
        }
        return out;
    }
    // Without configured methods cash is offered, so the list is never empty.
    out.append({QStringLiteral("cash"), QStringLiteral("نقداً")});
    return out;
}

// ---- activity and change trigger --------------------------------------------------------

QDateTime Desk::activity() {
    m_lastActivity = QDateTime::currentDateTime();
    return m_lastActivity;
}

// Only the user goes. m_api and the loaded data stay, so relinkFromLock() can still send what is
// waiting.
void Desk::lock() {
    m_user.reset();
    m_stage = Stage::locked;
    Q_EMIT changed();
}

void Desk::setOpenNotices(bool open) {
    m_openNotices = open;
    Q_EMIT changed();
}

void Desk::setUser(const std::optional<QJsonObject>& user) {
    m_user = user;
    // Without a user, m_api decides: a linked workstation locks, an unlinked one goes back to
    // setup.
    m_stage = user ? Stage::ready : (m_api ? Stage::locked : Stage::setup);
    Q_EMIT changed();
}

void Desk::_onLocalChange() {
    // Only work waiting to be sent asks for a synchronisation and counts as the user's
    // activity. A pull's own notice, or the push marking its rows sent, leaves nothing
    // pending: answering those with another synchronisation kept an idle workstation
    // synchronising (and every view reloading) every two seconds.
    m_pending = m_db->pending();
    if (m_pending == 0) return;
    activity();
    // Made once, on the first change that needs it, and owned by this object. Each later change
    // starts the countdown afresh: changes at 0, 1.5 and 3 s lead to one synchronisation at 5 s.
    if (!m_changeTimer) {
        m_changeTimer = new QTimer(this);
        m_changeTimer->setSingleShot(true);
        m_changeTimer->setInterval(kChangeDelayMs);
        connect(m_changeTimer, &QTimer::timeout, this, [this] { syncNow(); });
    }
    m_changeTimer->start(); // restarting cancels the running countdown
}

// Linux back end: org.freedesktop.Notifications on the session bus. A click arrives as
// ActionInvoked for one of the ids the server gave our notifications.
#include "desk/core/alerts/alerts_backend.h"

#if !defined(Q_OS_WIN)

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QSet>
#include <QVariantMap>

namespace {

// Probes the session bus for a notification server, sends notifications without waiting for it,
// and routes clicks back to Alerts. `init` must succeed first: it creates the one listener and
// subscribes it to the server's signals, and before that `show` does nothing. The id in the reply
// to each `show` joins the listener's set, which decides whether a later click is passed on, and
// leaves it when the notification closes.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Milliseconds allowed for each blocking probe; with two probes, `init` can hold its thread for
// about 4 seconds.
constexpr int kProbeMs = 2000;

class Listener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Listener)

public:
    Listener() = default;
    QString appName;
    QSet<uint> ours;

public Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        Q_UNUSED(action);
        // The server's signals also report other applications' notifications, so an id outside the
        // set is ignored.
        if (ours.contains(id)) Alerts::_clicked();
    }
    void closed(uint id, uint reason) {
        Q_UNUSED(reason);
        ours.remove(id);
    }
};

Listener* g_listener = nullptr;

} // namespace

namespace Alerts::backend {

bool init(const QString& appName) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Asks the bus itself (never the notifier) whether a notification server is there or
    // can be started: the answer cannot hang on a busy or stuck notifier.
    bool present = false;
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        if (qstrcmp(method, "NameHasOwner") == 0) call << kService;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kProbeMs);
        // A failed first question still leaves the second to be asked.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const QVariant v = reply.arguments().constFirst();
        // The first reply is a bool, the second a list of names. A server that is installed but
        // not running gives false, then a list holding kService, and counts as present.
        if ((v.typeId() == QMetaType::Bool && v.toBool()) || v.toStringList().contains(kService)) {
            present = true;
            break;
        }
    }
    if (!present) return false;
    if (!g_listener) g_listener = new Listener;
    g_listener->appName = appName;
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), g_listener,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), g_listener,
                SLOT(closed(uint, uint)));
    return true;
}

void show(const QString& id, const QString& title, const QString& body) {
    if (!g_listener) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("x-quorvel-id"), id},
                            {QStringLiteral("desktop-entry"), QStringLiteral("quorvel-clinic")}};
    // D-Bus checks argument types, hence the explicit uint and int. Replaced id 0 asks for a new
    // notification, "default" is the action a click on it invokes, and -1 leaves the expiry to the
    // server.
    call << g_listener->appName << uint(0) << QString() << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("فتح")} << hints << int(-1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), g_listener);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, g_listener,
                     [](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint> reply = *w;
                         // An error reply carries no id, so nothing is recorded.
                         if (!reply.isError() && g_listener) g_listener->ours.insert(reply.value());
                         w->deleteLater();
                     });
}

} // namespace Alerts::backend

#include "alerts_linux.moc"

#endif

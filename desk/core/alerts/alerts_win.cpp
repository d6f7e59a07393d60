// Windows back end: a tray message from the application's notification-area icon; a click on
// the message reaches the click handler.
#include "desk/core/alerts/alerts_backend.h"

#if defined(Q_OS_WIN)

#include <QApplication>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

namespace {
QSystemTrayIcon* g_tray = nullptr;
}

namespace Alerts::backend {

bool init(const QString& appName) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!g_tray) {
        g_tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        g_tray->setToolTip(appName);
        QObject::connect(g_tray, &QSystemTrayIcon::messageClicked, qApp,
                         [] { Alerts::_clicked(); });
    }
    g_tray->show();
    return QSystemTrayIcon::supportsMessages();
}

void show(const QString& id, const QString& title, const QString& body) {
    Q_UNUSED(id);
    if (g_tray) g_tray->showMessage(title, body, QSystemTrayIcon::Information);
}

} // namespace Alerts::backend

#endif

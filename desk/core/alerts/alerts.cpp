// Alerts: the enabled flag, the click handler and the hand-off to the platform back end.
#include "desk/core/alerts/alerts.h"

#include "desk/core/alerts/alerts_backend.h"

#include <QUuid>

namespace Alerts {

namespace {
bool g_enabled = false;
bool g_tried = false;
QString g_appName;
std::function<void()> g_click;

// Reaching the notifier asks the session bus, and may wait on it: done when the first
// notification is due (or the flag is asked for), never on the way to the first screen.
void reach() {
    if (g_tried || g_appName.isEmpty()) return;
    g_tried = true;
    g_enabled = backend::init(g_appName);
}
} // namespace

void init(const QString& appName) {
    if (g_enabled) return;
    g_appName = appName;
    g_tried = false;
}

bool enabled() {
    reach();
    return g_enabled;
}

void show(const QString& title, const QString& body) {
    reach();
    if (!g_enabled) return;
    backend::show(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
}

void onClick(std::function<void()> handler) {
    g_click = std::move(handler);
}

void _clicked() {
    if (g_click) g_click();
}

} // namespace Alerts

// Alerts: the enabled flag, the click handler and the hand-off to the platform back end.
#include "desk/core/alerts/alerts.h"

#include "desk/core/alerts/alerts_backend.h"

#include <QUuid>

namespace Alerts {

namespace {
bool g_enabled = false;
std::function<void()> g_click;
} // namespace

void init(const QString& appName) {
    if (g_enabled) return;
    g_enabled = backend::init(appName);
}

bool enabled() {
    return g_enabled;
}

void show(const QString& title, const QString& body) {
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

// Alert registry: the platform notifier is attached by the platform back end when one exists.
#include "alerts/alerts.h"

namespace Alerts {

namespace {
bool g_enabled = false;
QString g_appName;
std::function<void()> g_click;
} // namespace

void init(const QString& appName) {
    if (g_enabled) return;
    g_appName = appName;
}

bool enabled() { return g_enabled; }

void show(const QString& title, const QString& body) {
    if (!g_enabled) return;
    Q_UNUSED(title);
    Q_UNUSED(body);
}

void onClick(std::function<void()> handler) { g_click = std::move(handler); }

} // namespace Alerts

// The platform side of Alerts: one back end per system, compiled where it applies.
#pragma once

#include <QString>

namespace Alerts::backend {

// Reaches the system's notifier; false leaves alerts disabled.
bool init(const QString& appName);
// Shows one notification under the identifier `id`.
void show(const QString& id, const QString& title, const QString& body);

} // namespace Alerts::backend

namespace Alerts {
// Called by a back end when the user clicks one of our notifications.
void _clicked();
} // namespace Alerts

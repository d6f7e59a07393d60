// Desktop notifications behind one small interface; without a notifier alerts stay silent.
#pragma once

#include <QString>
#include <functional>

namespace Alerts {

// Names the application to the desktop notifier, which is reached when first needed (the
// first notification, or `enabled`); any failure then leaves alerts disabled.
void init(const QString& appName);
[[nodiscard]] bool enabled();
// Shows one notification when enabled; failures are ignored.
void show(const QString& title, const QString& body);
// Called when the user clicks a notification.
void onClick(std::function<void()> handler);

} // namespace Alerts

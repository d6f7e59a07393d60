// Moving between the clinic's screens: pushing a screen on the module stack that holds the
// widget the user acted on, and keeping a shared object alive as long as a widget lives.
#pragma once

#include <QObject>
#include <memory>

class NavStack;
class QWidget;

namespace clinicui {

// The navigation stack that holds `context`, or none.
[[nodiscard]] NavStack* stackOf(QWidget* context);

// Shows `screen` above the screen that holds `context`; without a stack the screen is
// deleted and nothing shows.
void pushScreen(QWidget* context, QWidget* screen);

// Keeps `shared` alive until `owner` is destroyed.
template <class T> void holdWith(QObject* owner, std::shared_ptr<T> shared) {
    QObject::connect(owner, &QObject::destroyed, owner, [shared] {});
}

} // namespace clinicui

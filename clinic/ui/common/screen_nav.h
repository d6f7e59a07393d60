// Moving between the clinic's screens: pushing a screen on the module stack that holds the
// widget the user acted on.
#pragma once

class NavStack;
class QWidget;

namespace clinicui {

// The navigation stack that holds `context`, or none.
[[nodiscard]] NavStack* stackOf(QWidget* context);

// Shows `screen` above the screen that holds `context`; without a stack the screen is
// deleted and nothing shows.
void pushScreen(QWidget* context, QWidget* screen);

} // namespace clinicui

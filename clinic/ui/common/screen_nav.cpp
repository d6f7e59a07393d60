/*
 * Walks up from a widget to the navigation stack around it and pushes screens there; `screen` is
 * consumed either way, pushed or deleted.
 */
#include "clinic/ui/common/screen_nav.h"

#include "desk/ui/shell/nav_stack.h"

#include <QWidget>

namespace clinicui {

NavStack* stackOf(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavStack*>(w)) return stack;
    return nullptr;
}

void pushScreen(QWidget* context, QWidget* screen) {
    if (NavStack* stack = stackOf(context)) {
        stack->push(screen);
        return;
    }
    delete screen;
}

} // namespace clinicui

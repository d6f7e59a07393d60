// Push and pop of module screens.
#include "desk/ui/shell/nav_stack.h"

// Keeps screens in the order they were pushed, so the last widget is the top one.
void NavStack::push(QWidget* screen) {
    addWidget(screen);
    setCurrentWidget(screen);
}

bool NavStack::pop() {
    if (count() <= 1) return false;
    QWidget* top = widget(count() - 1);
    // Only takes the screen out of the stack; deleting it is a separate step.
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

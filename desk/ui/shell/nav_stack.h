// The navigation stack of one module: screens pushed on top of its first screen.
#pragma once

#include <QStackedWidget>

class NavStack final : public QStackedWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavStack)

public:
    explicit NavStack(QWidget* parent = nullptr) : QStackedWidget(parent) {}

    // Shows `screen` above the current one; the stack takes ownership.
    void push(QWidget* screen);
    // Removes the top screen (never the first one); false when only the first is left.
    bool pop();
    [[nodiscard]] int depth() const { return count(); }
};

// DeskApp: the root view. It follows the Desk's stage: the setup screen, the lock screen,
// or a DeskShell for the signed-in member (a different member gets a fresh shell).
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QList>
#include <QWidget>
#include <functional>

class Desk;
class QStackedLayout;

class DeskApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskApp)

public:
    using Nav = std::function<QList<NavItem>(Desk&)>;

    DeskApp(Desk& desk, Nav nav, QWidget* parent = nullptr);

    // "setup", "lock", or "shell-" + the signed-in member's id.
    [[nodiscard]] QString identity() const { return m_identity; }
    [[nodiscard]] QWidget* home() const { return m_home; }

private:
    void _redraw();
    [[nodiscard]] QString _identityNow() const;

    Desk& m_desk;
    Nav m_nav;
    QStackedLayout* m_stack;
    QWidget* m_home = nullptr;
    QString m_identity;
};

// The foot of the side bar: Bell (notices entry), SyncCard (synchronisation state) and
// UserRow (signed-in member and the lock button). Each redraws on every Desk change.
#pragma once

#include "desk/ui/shell/nav_tile.h"

class Desk;
class QLabel;
class QPushButton;

namespace kit {
class IconLabel;
class ElidedLabel;
} // namespace kit

class Bell final : public TileButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Bell)

public:
    Bell(Desk& desk, std::function<void()> onTap, QWidget* parent = nullptr);
    // The badge text; empty while the badge is hidden.
    [[nodiscard]] QString badge() const;

private:
    void _redraw();
    Desk& m_desk;
    kit::IconLabel* m_icon;
    QLabel* m_badge;
};

class SyncCard final : public TileButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncCard)

public:
    explicit SyncCard(Desk& desk, QWidget* parent = nullptr);
    [[nodiscard]] QString status() const;
    [[nodiscard]] QString detail() const;
    [[nodiscard]] QColor dot() const { return m_dotColor; }

private:
    void _redraw();
    Desk& m_desk;
    QWidget* m_dot;
    QColor m_dotColor;
    QLabel* m_status;
    QLabel* m_detail;
};

class UserRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserRow)

public:
    explicit UserRow(Desk& desk, QWidget* parent = nullptr);

private:
    void _redraw();
    Desk& m_desk;
    QLabel* m_avatar;
    kit::ElidedLabel* m_name;
    QLabel* m_role;
};

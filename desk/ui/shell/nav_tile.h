// NavTile: one module in the side bar: icon, label, the key's label while selected or
// hovered, and a cloud mark for modules that need the internet. Tiles are in the Tab
// order; the arrow keys move between them, Enter or Space opens one, and a tile reached
// from the keyboard wears the focus ring.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QWidget>
#include <functional>

class NavTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavTile)

public:
    NavTile(const NavItem& item, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] QString label() const { return m_item.label; }
    [[nodiscard]] QSize sizeHint() const override { return {200, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] QRectF _cloudRect() const;
    bool m_ring = false;

    NavItem m_item;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// A row of the side bar painted like a tile (the notices entry): hover tint and tap.
class TileButton : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileButton)

public:
    explicit TileButton(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

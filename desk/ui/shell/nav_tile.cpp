// NavTile painting.
#include "desk/ui/shell/nav_tile.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
// Paints the side bar's rows by hand and turns clicks and keys into a call of the callback given
// at construction. NavTile keeps its own copy of the item and mirrors its layout itself for
// right-to-left windows; selection comes from outside through setSelected, while hover is read at
// paint time, so hover events only need to ask for a repaint. TileButton is the plainer surface,
// with just the hover tint and the click.
constexpr int kPad = theme::px(theme::Space::Snug);
constexpr int kRadius = theme::px(theme::Radius::Chip);
} // namespace

NavTile::NavTile(const NavItem& item, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_item(item), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("navTile"));
    setAccessibleName(item.label);
    setFixedHeight(theme::navRowHeight);
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints; without
    // it the tint would not follow the pointer.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void NavTile::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason why = event->reason();
    // The ring is for keyboard users: a mouse click gives focus without it, and so does the
    // shell's initial focus, which passes OtherFocusReason. The arrow keys pass TabFocusReason to
    // get it.
    m_ring = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ||
             why == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void NavTile::focusOutEvent(QFocusEvent* event) {
    m_ring = false;
    QWidget::focusOutEvent(event);
    update();
}

void NavTile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_onTap) m_onTap();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The neighbouring tile in the side bar's order, headings skipped.
        QList<NavTile*> tiles;
        if (parentWidget())
            tiles = parentWidget()->findChildren<NavTile*>(Qt::FindDirectChildrenOnly);
        tiles.removeIf([](const NavTile* t) { return t->isHidden(); });
        // Sorted by height on screen, since child order need not match it. With tiles at y 0, 40
        // and 110, Down on the second focuses the third; on the third the next index is 3, outside
        // the list, and focus stays. Only focus moves: the module opens on Enter or Space.
        std::sort(tiles.begin(), tiles.end(),
                  [](const NavTile* a, const NavTile* b) { return a->y() < b->y(); });
        const qsizetype at = tiles.indexOf(this);
        const qsizetype next = at + (event->key() == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && next >= 0 && next < tiles.size())
            tiles.at(next)->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void NavTile::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

// Used both for painting the cloud and for the tooltip's hit test, so the two cannot drift apart.
QRectF NavTile::_cloudRect() const {
    // At the end of the row (the left edge in the mirrored window).
    const qreal x = isRightToLeft() ? kPad : width() - kPad - 14;
    return {x, (height() - 14) / 2.0, 14, 14};
}

void NavTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = underMouse();
    if (m_selected || hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? theme::selectedTint() : theme::hoverTint());
        p.drawRoundedRect(rect(), kRadius, kRadius);
    }
    const bool rtl = isRightToLeft();
    const QColor iconColor = m_selected ? theme::ink : theme::muted;
    const QColor textColor = m_selected ? theme::ink : theme::ink2;
    const QRectF iconBox(rtl ? width() - kPad - 18 : kPad, (height() - 18) / 2.0, 18, 18);
    kit::paintIcon(p, iconBox, m_item.icon, iconColor, 18);

    // Space kept free at the row's end: the padding, plus 14 for the cloud and 6 between it and
    // the text.
    qreal endReserve = kPad;
    if (m_item.online) endReserve += 20;
    QString key;
    if (m_item.shortcut && (m_selected || hover))
        key = QKeySequence(*m_item.shortcut).toString(QKeySequence::NativeText);
    const QFont keyFont = theme::font(theme::Type::Micro);
    const qreal keyWidth = key.isEmpty() ? 0 : QFontMetricsF(keyFont).horizontalAdvance(key) + 8;

    const QFont font =
        theme::font(theme::Type::Body, m_selected ? theme::Weight::Medium : theme::Weight::Regular);
    const qreal textStart = kPad + 18 + 10;
    // In a row 216 wide with padding 10, an online item and a key hint 20 wide, the text starts at
    // 38 and gets 216 - 38 - 30 - 20 = 128. The hint shows only on a selected or hovered tile, so
    // a long label may be cut shorter there.
    const qreal available = width() - textStart - endReserve - keyWidth;
    const QString text =
        QFontMetricsF(font).elidedText(m_item.label, Qt::ElideRight, qMax<qreal>(0, available));
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    p.setFont(font);
    p.setPen(textColor);
    // The box is mirrored by hand, hence AlignAbsolute below: without it Qt would swap left and
    // right again in a right-to-left window. The extra pixel keeps rounding from clipping the last
    // glyph.
    const QRectF textBox(rtl ? width() - textStart - textWidth : textStart, 0, textWidth + 1,
                         height());
    p.drawText(textBox,
               Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
    if (!key.isEmpty()) {
        p.setFont(keyFont);
        p.setPen(theme::faint);
        const QRectF keyBox(rtl ? textBox.left() - keyWidth : textBox.right(), 0, keyWidth,
                            height());
        p.drawText(keyBox, Qt::AlignCenter, key);
    }
    if (m_item.online)
        kit::paintIcon(p, _cloudRect(), QStringLiteral("cloud_queue"), theme::faint, 14);
    if (m_ring && hasFocus()) {
        p.setPen(QPen(theme::brand, 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so the inset of 1 keeps the whole ring
        // inside the tile.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }
}

bool NavTile::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        // The margins make the 14 by 14 icon a target of 20 by 26. Elsewhere on the tile an open
        // tooltip is hidden, and the event counts as handled either way.
        if (m_item.online && _cloudRect().adjusted(-3, -6, 3, 6).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("يحتاج إنترنت"), this);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void NavTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile does nothing, so a press can be cancelled by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

// No focus policy is set here, so QWidget's default of no focus applies unless other code changes
// it.
TileButton::TileButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TileButton::paintEvent(QPaintEvent*) {
    // Without the pointer over it nothing is painted, and the parent's ground shows through.
    // underMouse also holds while the pointer is over a child widget.
    if (!underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::hoverTint());
    p.drawRoundedRect(rect(), kRadius, kRadius);
}

bool TileButton::event(QEvent* event) {
    // paintEvent reads the hover state directly, so both changes need a repaint; the event still
    // goes on to QWidget.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
}

void TileButton::mouseReleaseEvent(QMouseEvent* event) {
    // An empty callback is skipped, as calling an empty std::function would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

// Card painting.
#include "desk/ui/kit/card.h"

#include "desk/ui/theme/palette.h"

#include <QPainter>

namespace kit {

// Paints a rounded box from a stored radius, ground and border. The setters only store the new
// look and request a repaint, and paintEvent() then reads it.
Card::Card(QWidget* parent, theme::Radius radius)
    : QFrame(parent), m_radius(theme::px(radius)), m_ground(theme::white), m_border(theme::line) {}

void Card::setGround(const QColor& ground) {
    m_ground = ground;
    update();
}

void Card::setBorder(const QColor& border, qreal width) {
    m_border = border;
    m_borderWidth = width;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on each side of its path, so the box moves in by half the border width to
    // stay whole: a width of 4 gives 2, and 0.5 is the least.
    const qreal inset = qMax<qreal>(0.5, m_borderWidth / 2);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(m_borderWidth > 0 && m_border.alpha() > 0 ? QPen(m_border, m_borderWidth) : Qt::NoPen);
    p.setBrush(m_ground);
    p.drawRoundedRect(box, m_radius, m_radius);
}

} // namespace kit

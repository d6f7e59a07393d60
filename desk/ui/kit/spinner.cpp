// Spinner animation.
#include "desk/ui/kit/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kit {

// Draws a turning arc, either as a single frame for other painters or as a widget that animates
// itself. The widget's animation supplies the angle, and each new value asks for a repaint.
void paintSpinner(QPainter& p, const QRectF& box, const QColor& color, int angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A box 36 wide gets a line of 4; from 18 down it stays at 2.
    const qreal width = qMax(2.0, box.width() / 9);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = box.adjusted(width, width, -width, -width);
    // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus sign makes the arc
    // turn clockwise.
    p.drawArc(r, -angle * 16, 270 * 16);
    p.restore();
}

Spinner::Spinner(int px, const QColor& color, QWidget* parent)
    : QWidget(parent), m_color(color), m_turn(new QVariantAnimation(this)) {
    setFixedSize(px, px);
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(900);
    // Loops until stopped; hideEvent() does that, so a hidden spinner causes no repaints.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSpinner(p, rect(), m_color, m_turn->currentValue().toInt());
}

void Spinner::showEvent(QShowEvent*) {
    m_turn->start();
}
void Spinner::hideEvent(QHideEvent*) {
    m_turn->stop();
}

} // namespace kit

// Dot: painted by itself.
#include "clinic/ui/dental/dental_bits.h"

#include <QPainter>

namespace dentalui {

Dot::Dot(const QColor& color, int size, bool outlined, QWidget* parent)
    : QWidget(parent), m_color(color), m_outlined(outlined) {
    setFixedSize(size, size);
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_outlined) {
        p.setPen(QPen(m_color, 1.6));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so 0.8 of its 1.6 pixels falls outside it; the inset of
        // one pixel keeps the widget's edge from cutting the frame.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2, 2);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}

} // namespace dentalui

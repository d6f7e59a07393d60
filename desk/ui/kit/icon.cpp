// Icon drawing through the icon face's ligatures.
#include "desk/ui/kit/icon.h"

#include "desk/print/fonts.h"
#include "desk/ui/theme/text_style.h"

#include <QPainter>

namespace kit {

// Draws icons as text, relying on the icon font to turn a name into its glyph. The pixmap, QIcon
// and IconLabel paths all go through paintIcon, which restores the painter's state afterwards.
void paintIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color, int px) {
    fonts::load();
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(theme::iconFont(px));
    p.setPen(color);
    p.setLayoutDirection(Qt::LeftToRight); // ligature names are Latin words
    p.drawText(box, Qt::AlignCenter, name);
    p.restore();
}

QPixmap iconPixmap(const QString& name, const QColor& color, int px, qreal dpr) {
    // The image is sized in device pixels but painted in logical ones: px 18 at ratio 2 gives 36
    // by 36 pixels, drawn in a box of 18.
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintIcon(p, QRectF(0, 0, px, px), name, color, px);
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int px) {
    QIcon out;
    out.addPixmap(iconPixmap(name, color, px), QIcon::Normal);
    out.addPixmap(iconPixmap(name, color.lighter(160), px), QIcon::Disabled);
    return out;
}

IconLabel::IconLabel(const QString& name, const QColor& color, int px, QWidget* parent)
    : QWidget(parent), m_name(name), m_color(color), m_px(px) {
    setFixedSize(px, px);
    // Clicks pass through to the widget beneath, so an icon placed on a clickable parent does not
    // swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconLabel::setName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    update();
}

void IconLabel::setColor(const QColor& color) {
    if (m_color == color) return;
    m_color = color;
    update();
}

void IconLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintIcon(p, rect(), m_name, m_color, m_px);
}

} // namespace kit

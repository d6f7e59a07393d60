// Seg: measured and painted from the theme's tokens.
#include "clinic/ui/dental/seg.h"

#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/theme/tokens.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using theme::Radius;
using theme::Space;

// A row of options of which one is current, measured and painted by the widget itself. _rects is
// the one source of geometry: the size hint, painting, hit testing and optionRect all use it, so
// they agree in both layout directions. A left click stores the option's key and then emits
// picked.
Seg::Seg(QList<QPair<QString, QString>> options, QString current, bool compact, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_current(std::move(current)),
      m_compact(compact) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only repaints: option widths do not depend on the choice, so no new layout is needed. It does
// not emit picked, so callers can set the choice without causing a loop.
void Seg::setCurrent(const QString& key) {
    if (key == m_current) return;
    m_current = key;
    update();
}

QFont Seg::_font() const {
    return theme::font(m_compact ? theme::Type::Caption : theme::Type::Label,
                       theme::Weight::Medium);
}

QList<QRect> Seg::_rects() const {
    const QFontMetrics fm(_font());
    const int pad = theme::px(m_compact ? Space::S : Space::M);
    const int inset = theme::px(Space::XXS);
    const int h =
        (m_compact ? theme::compactControlHeight - 8 : theme::compactControlHeight) - 2 * inset;
    QList<QRect> rects;
    int x = inset;
    for (const auto& option : m_options) {
        const int w = fm.horizontalAdvance(option.second) + 2 * pad;
        rects << QRect(x, inset, w, h);
        x += w;
    }
    // Options run from the start edge of the window.
    if (layoutDirection() == Qt::RightToLeft) {
        const int total = x + inset;
        // Mirrors each option within the total width. With an inset of 2 and widths of 40 and 60
        // the total is 104: the first moves from 2 to 104 - 41 - 1 = 62, the second from 42 to 2.
        // The extra 1 is there because QRect::right() is the last pixel inside.
        for (QRect& r : rects)
            r.moveLeft(total - r.right() - 1);
    }
    return rects;
}

QSize Seg::sizeHint() const {
    const QList<QRect> rects = _rects();
    int right = 0;
    // The widest reach is searched for because, right to left, the first option is the rightmost
    // one.
    for (const QRect& r : rects)
        right = std::max(right, r.right() + 1);
    const int inset = theme::px(Space::XXS);
    return {right + inset, (rects.isEmpty() ? 0 : rects.first().height()) + 2 * inset};
}

QRect Seg::optionRect(const QString& key) const {
    const QList<QRect> rects = _rects();
    for (int at = 0; at < m_options.size(); ++at)
        if (m_options[at].first == key) return rects[at];
    // An unknown key gives a null rectangle.
    return {};
}

void Seg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = theme::px(Radius::Button);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::soft);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.setFont(_font());
    const QList<QRect> rects = _rects();
    for (int at = 0; at < m_options.size(); ++at) {
        const bool on = m_options[at].first == m_current;
        const QRectF r = rects[at];
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::alpha(theme::ink, 18));
            // The shadow is the same shape one pixel lower, so it must be drawn before the white
            // one that covers all but its lower edge.
            p.drawRoundedRect(r.translated(0, 1), radius - 2, radius - 2);
            p.setBrush(theme::white);
            p.drawRoundedRect(r, radius - 2, radius - 2);
        }
        p.setPen(on ? theme::ink : theme::muted);
        p.drawText(r, Qt::AlignCenter, m_options[at].second);
    }
}

void Seg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QList<QRect> rects = _rects();
    for (int at = 0; at < m_options.size(); ++at)
        if (rects[at].contains(event->position().toPoint())) {
            const QString key = m_options[at].first;
            // The choice is stored before the signal, so a slot that reads current() sees the new
            // key. Clicks in the margin around the options match no rectangle and do nothing.
            setCurrent(key);
            Q_EMIT picked(key);
            return;
        }
}

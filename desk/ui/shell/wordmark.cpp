// Wordmark drawing. A logo keeps its own left-to-right order in the mirrored window.
#include "desk/ui/shell/wordmark.h"

#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Draws the logo with its measures derived from one height, so it scales for the widget and for
// any other painter. widthFor and paint share this font, which keeps the measured and the drawn
// word alike.
QFont wordFont(int height) {
    QFont f = theme::ts(height * 0.82, 700);
    f.setLetterSpacing(QFont::PercentageSpacing, 98);
    return f;
}
} // namespace

Wordmark::Wordmark(int height, QWidget* parent) : QWidget(parent), m_height(height) {
    setFixedSize(sizeHint());
}

qreal Wordmark::widthFor(int height) {
    return height + height * 0.35 +
           QFontMetricsF(wordFont(height)).horizontalAdvance(QStringLiteral("Quorvel"));
}

QSize Wordmark::sizeHint() const {
    return {int(widthFor(m_height)) + 2, m_height};
}

void Wordmark::paint(QPainter& p, const QPointF& at, int height) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(at, QSizeF(height, height));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::brand);
    p.drawRoundedRect(mark, height * 0.28, height * 0.28);
    // The mark: a ring with a short tail, the letter's shape reduced to lines.
    p.setPen(QPen(theme::white, height * 0.13, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // At height 100 the insets leave a 48 by 48 ring, so it is a true circle, centred slightly
    // above the middle.
    const QRectF ring = mark.adjusted(height * 0.26, height * 0.24, -height * 0.26, -height * 0.28);
    p.drawEllipse(ring);
    p.drawLine(
        QPointF(ring.center().x() + ring.width() * 0.18, ring.center().y() + ring.height() * 0.2),
        QPointF(mark.right() - height * 0.2, mark.bottom() - height * 0.18));
    p.setFont(wordFont(height));
    p.setPen(theme::ink);
    // In a right-to-left painter AlignLeft would mean the right side.
    p.setLayoutDirection(Qt::LeftToRight);
    const QRectF text(mark.right() + height * 0.35, at.y() - height * 0.2, widthFor(height),
                      height * 1.4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
    p.restore();
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Mirrored windows put the wordmark against the right edge, less one pixel of the two that
    // sizeHint adds.
    const qreal x = isRightToLeft() ? width() - widthFor(m_height) - 1 : 0;
    paint(p, QPointF(x, 0), m_height);
}

// Label helpers.
#include "desk/ui/kit/label.h"

#include "desk/ui/theme/palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace kit {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap,
              QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    setTextColor(l, color);
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    // A label aligns by its text's direction unless told otherwise; a date or a number
    // must still start at the right edge of the mirrored window.
    l->setAlignment(startAlignment());
    return l;
}

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

QWidget* divider(Qt::Orientation o, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, theme::line);
    line->setPalette(p);
    if (o == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

Qt::Alignment startAlignment() {
    return Qt::AlignVCenter | Qt::AlignAbsolute |
           (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
    setTextFormat(Qt::PlainText);
    setAlignment(startAlignment());
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _elide();
}

void ElidedLabel::setFullText(const QString& text) {
    if (m_full == text) return;
    m_full = text;
    _elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    // Drawn with the label's own direction as the paragraph's base direction, so a phone
    // number or a Latin name keeps its order inside the mirrored window.
    QPainter p(this);
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(QRectF(contentsRect()), text(), option);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) _elide();
}

void ElidedLabel::_elide() {
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()));
    QLabel::setText(shown);
    setToolTip(shown != m_full ? m_full : QString());
}

} // namespace kit

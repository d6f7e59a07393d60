// The display blocks.
#include "desk/ui/kit/blocks.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kit {

// ---- StatCard ----------------------------------------------------------------------------

StatCard::StatCard(const QString& label, const QString& value, const QString& icon,
                   const QColor& color, const QString& hint, QWidget* parent)
    : Card(parent), m_label(label), m_value(value), m_icon(icon), m_hint(hint),
      m_valueColor(color == theme::brand ? theme::ink : color) {
    setObjectName(QStringLiteral("statCard"));
    setMinimumHeight(hint.isEmpty() ? 88 : 104);
    // Cards side by side take the height of the tallest.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize StatCard::sizeHint() const {
    return {220, m_hint.isEmpty() ? 88 : 104};
}

void StatCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    const int pad = 16;
    // Icon disc at the start edge.
    const QRectF disc(rtl ? width() - pad - 36 : pad, pad, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::soft);
    p.drawRoundedRect(disc, 8, 8);
    paintIcon(p, disc, m_icon, theme::muted, 20);

    const qreal textStart = pad + 36 + 12;
    const qreal textWidth = width() - textStart - pad;
    const QRectF textBox(rtl ? pad : textStart, pad - 2, textWidth, height() - 2 * pad);
    const auto align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(theme::ts(13));
    p.setPen(theme::muted);
    const int labelH = QFontMetrics(theme::ts(13)).height();
    p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), labelH),
               align | Qt::AlignVCenter,
               QFontMetrics(theme::ts(13)).elidedText(m_label, Qt::ElideRight, int(textWidth)));
    // The value shrinks to fit the width rather than wrapping.
    qreal px = 21;
    QFont valueFont = theme::ts(px, 600);
    while (px > 10 && QFontMetrics(valueFont).horizontalAdvance(m_value) > textWidth) {
        px -= 1;
        valueFont = theme::ts(px, 600);
    }
    p.setFont(valueFont);
    p.setPen(m_valueColor);
    const int valueH = QFontMetrics(theme::ts(21, 600)).height();
    p.drawText(QRectF(textBox.left(), textBox.top() + labelH, textBox.width(), valueH),
               align | Qt::AlignVCenter, m_value);
    if (!m_hint.isEmpty()) {
        p.setFont(theme::ts(12));
        p.setPen(theme::faint);
        p.drawText(QRectF(textBox.left(), textBox.top() + labelH + valueH, textBox.width(),
                          QFontMetrics(theme::ts(12)).height()),
                   align | Qt::AlignVCenter,
                   QFontMetrics(theme::ts(12)).elidedText(m_hint, Qt::ElideRight, int(textWidth)));
    }
}

// ---- Pill --------------------------------------------------------------------------------

Pill::Pill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setObjectName(QStringLiteral("pill"));
    setFont(theme::ts(12, 500));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Pill::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 16, fm.height() + 6};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::overWhite(m_color, 0.1));
    p.drawRoundedRect(rect(), theme::radius::pill, theme::radius::pill);
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- Panel -------------------------------------------------------------------------------

Panel::Panel(const QString& title, QWidget* child, QWidget* trailing, int inset, QWidget* parent)
    : Card(parent) {
    setObjectName(QStringLiteral("panel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    auto* header = new QWidget(this);
    header->setMinimumHeight(50);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 6, 16, 6);
    row->addWidget(label(title, theme::ts(15, 600), theme::ink), 1);
    if (trailing) row->addWidget(trailing);
    col->addWidget(header);
    col->addWidget(divider(Qt::Horizontal, this));
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(inset, inset, inset, inset);
    if (child) bodyLayout->addWidget(child);
    bodyLayout->addStretch(1); // a panel made taller by its row keeps its content at the top
    col->addWidget(body, 1);
}

// ---- EmptyState --------------------------------------------------------------------------

namespace {
class Disc final : public QWidget {
public:
    Disc(const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon) {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::soft);
        p.drawRoundedRect(rect(), 12, 12);
        paintIcon(p, rect(), m_icon, theme::muted, 26);
    }

private:
    QString m_icon;
};
} // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message,
                       QWidget* action, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 32, 24, 32);
    col->setSpacing(8);
    col->addStretch(1);
    col->addWidget(new Disc(icon, this), 0, Qt::AlignHCenter);
    col->addSpacing(6);
    auto* t = label(title, theme::ts(16, 600), theme::ink, true, this);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    if (!message.isEmpty()) {
        auto* m = label(message, theme::ts(13.5), theme::muted, true, this);
        m->setAlignment(Qt::AlignCenter);
        col->addWidget(m);
    }
    if (action) {
        col->addSpacing(8);
        col->addWidget(action, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
}

// ---- ErrorBox ----------------------------------------------------------------------------

ErrorBox::ErrorBox(const QString& message, QWidget* parent) : Card(parent, 8) {
    setObjectName(QStringLiteral("errorBox"));
    setGround(theme::dangerGround);
    setBorder(Qt::transparent, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new IconLabel(QStringLiteral("error_outline"), theme::danger, 18, this), 0,
                   Qt::AlignTop);
    m_text = label(message, theme::ts(13.5, 500), theme::danger, true, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
}

void ErrorBox::setMessage(const QString& message) {
    m_text->setText(message);
}
QString ErrorBox::message() const {
    return m_text->text();
}

} // namespace kit

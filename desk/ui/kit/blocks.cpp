// The display blocks.
#include "desk/ui/kit/blocks.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kit {

// ---- StatCard ----------------------------------------------------------------------------

namespace {
// The stat card's icon disc and its glyph.
constexpr int kStatDisc = 36;
constexpr int kStatIcon = 20;
} // namespace

// A value given in the brand colour is painted in ink instead; any other colour is kept.
StatCard::StatCard(const QString& label, const QString& value, const QString& icon,
                   const QColor& color, const QString& hint, QWidget* parent)
    : Card(parent), m_label(label), m_value(value), m_icon(icon), m_hint(hint),
      m_valueColor(color == theme::brand ? theme::ink : color) {
    setObjectName(QStringLiteral("statCard"));
    // The same two heights as in sizeHint(), so change both together: a hint adds 16 pixels, from
    // 88 to 104.
    setMinimumHeight(hint.isEmpty() ? 88 : 104);
    // Cards side by side take the height of the tallest.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize StatCard::sizeHint() const {
    return {220, m_hint.isEmpty() ? 88 : 104};
}

// Everything is painted by hand over the ground that Card paints first, with no child widgets for
// the texts. No layout mirrors the content, so each horizontal position is worked out here for
// both directions.
void StatCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    // With a pad of 16, say, and a card 220 wide, the disc spans 16 to 52 from left to right, and
    // 168 to 204 from right to left.
    const int pad = theme::px(Space::L);
    // Icon disc at the start edge.
    const QRectF disc(rtl ? width() - pad - kStatDisc : pad, pad, kStatDisc, kStatDisc);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::soft);
    p.drawRoundedRect(disc, theme::px(theme::Radius::Button), theme::px(theme::Radius::Button));
    paintIcon(p, disc, m_icon, theme::muted, kStatIcon);

    // Measured from the start edge, whichever side that is. Right to left, the text box begins at
    // the pad and ends one gap short of the disc, so its width is the same in both directions.
    const qreal textStart = pad + kStatDisc + theme::px(Space::M);
    const qreal textWidth = width() - textStart - pad;
    // Only the left, top and width of this box are used below; each text row takes its height from
    // its own font.
    const QRectF textBox(rtl ? pad : textStart, pad - 2, textWidth, height() - 2 * pad);
    // The side is already chosen for the direction, and AlignAbsolute keeps Qt from swapping it a
    // second time for right-to-left text.
    const auto align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(theme::font(theme::Type::Label));
    p.setPen(theme::muted);
    const int labelH = QFontMetrics(theme::font(theme::Type::Label)).height();
    p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), labelH),
               align | Qt::AlignVCenter,
               QFontMetrics(theme::font(theme::Type::Label))
                   .elidedText(m_label, Qt::ElideRight, int(textWidth)));
    // The value shrinks to fit the width rather than wrapping.
    qreal size = theme::px(theme::Type::Figure);
    QFont valueFont = theme::font(theme::Type::Figure, theme::Weight::Semibold);
    // Each step takes one pixel off and measures again: a value that starts at 22 and first fits
    // at 18 takes four steps. The floor of 10 ends the loop even when the value is still wider
    // than the box.
    while (size > 10 && QFontMetrics(valueFont).horizontalAdvance(m_value) > textWidth) {
        size -= 1;
        valueFont = theme::ts(size, int(theme::Weight::Semibold));
    }
    p.setFont(valueFont);
    p.setPen(m_valueColor);
    // Taken from the full-size font, not the shrunken one, so the hint stands at the same height
    // on cards whose values were reduced by different amounts.
    const int valueH =
        QFontMetrics(theme::font(theme::Type::Figure, theme::Weight::Semibold)).height();
    p.drawText(QRectF(textBox.left(), textBox.top() + labelH, textBox.width(), valueH),
               align | Qt::AlignVCenter, m_value);
    if (!m_hint.isEmpty()) {
        p.setFont(theme::font(theme::Type::Caption));
        p.setPen(theme::faint);
        p.drawText(QRectF(textBox.left(), textBox.top() + labelH + valueH, textBox.width(),
                          QFontMetrics(theme::font(theme::Type::Caption)).height()),
                   align | Qt::AlignVCenter,
                   QFontMetrics(theme::font(theme::Type::Caption))
                       .elidedText(m_hint, Qt::ElideRight, int(textWidth)));
    }
}

// ---- Pill --------------------------------------------------------------------------------

Pill::Pill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setObjectName(QStringLiteral("pill"));
    // Set on the widget itself so that sizeHint() measures with the same font that paintEvent()
    // draws with.
    setFont(theme::font(theme::Type::Caption, theme::Weight::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size policy is fixed, so the width follows sizeHint() alone: updateGeometry() makes the
// layout ask for it again, and update() repaints when only the colour changed.
void Pill::setText(const QString& text, const QColor& color) {
    if (text == m_text && color == m_color) return;
    m_text = text;
    m_color = color;
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const {
    // The text is centred, so the additions split into 8 pixels at each side and 3 above and
    // below: a text 40 wide in a font 15 high gives a pill of 56 by 21.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 16, fm.height() + 6};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The ground is derived from the text's own colour, so one colour argument sets both.
    p.setBrush(theme::overWhite(m_color, 0.1));
    p.drawRoundedRect(rect(), theme::px(theme::Radius::Pill), theme::px(theme::Radius::Pill));
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- Panel -------------------------------------------------------------------------------

Panel::Panel(const QString& title, QWidget* child, QWidget* trailing, theme::Space inset,
             QWidget* parent)
    : Card(parent) {
    setObjectName(QStringLiteral("panel"));
    auto* col = vbox(this, Space::None, Insets::all(Space::Hair));
    auto* header = new QWidget(this);
    // A minimum, so a taller trailing widget can still make the header grow.
    header->setMinimumHeight(50);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(Insets::sides(Space::L, Space::Tight).margins());
    // The title takes all the spare width, which pushes the trailing widget to the end edge.
    row->addWidget(
        label(title, theme::font(theme::Type::Subtitle, theme::Weight::Semibold), theme::ink), 1);
    // Both optional widgets may be null. One that is given becomes a child of the header or the
    // body through the layout, and is deleted with the panel.
    if (trailing) row->addWidget(trailing);
    col->addWidget(header);
    col->addWidget(divider(Qt::Horizontal, this));
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(Insets::all(inset).margins());
    if (child) bodyLayout->addWidget(child);
    bodyLayout->addStretch(1); // a panel made taller by its row keeps its content at the top
    // The body takes all the extra height, so the header and the divider keep theirs.
    col->addWidget(body, 1);
}

// ---- EmptyState --------------------------------------------------------------------------

namespace {
// The icon on its rounded ground, as a widget of its own so that the layout of EmptyState can
// centre it. Its fixed size keeps the layout from stretching it.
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
        p.drawRoundedRect(rect(), theme::px(theme::Radius::Dialog),
                          theme::px(theme::Radius::Dialog));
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
    auto* col = vbox(this, Space::S, Insets::sides(Space::XL, Space::XXL));
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    col->addStretch(1);
    col->addWidget(new Disc(icon, this), 0, Qt::AlignHCenter);
    gap(col, Space::Tight);
    auto* t = label(title, theme::font(theme::Type::Heading, theme::Weight::Semibold), theme::ink,
                    true, this);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    if (!message.isEmpty()) {
        auto* m = label(message, theme::font(theme::Type::Hint), theme::muted, true, this);
        m->setAlignment(Qt::AlignCenter);
        col->addWidget(m);
    }
    // The alignment leaves the action at its own width; without it the column would offer it the
    // full width. The layout makes the action a child of this widget.
    if (action) {
        gap(col, Space::S);
        col->addWidget(action, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
}

// ---- ErrorBox ----------------------------------------------------------------------------

ErrorBox::ErrorBox(const QString& message, QWidget* parent) : Card(parent, theme::Radius::Button) {
    setObjectName(QStringLiteral("errorBox"));
    setGround(theme::dangerGround);
    // Replaces the card's border, leaving the coloured ground alone to mark the box.
    setBorder(Qt::transparent, 0);
    auto* row = hbox(this, Space::S, Insets::sides(Space::M, Space::Snug));
    // Aligned to the top so that the icon stays beside the first line when the message takes
    // several.
    row->addWidget(new IconLabel(QStringLiteral("error_outline"), theme::danger, 18, this), 0,
                   Qt::AlignTop);
    m_text = label(message, theme::font(theme::Type::Hint, theme::Weight::Medium), theme::danger,
                   true, this);
    // Lets the user select the message with the mouse and copy it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
}

// The label is the only place the message is kept, and message() reads it back from there.
void ErrorBox::setMessage(const QString& message) {
    m_text->setText(message);
}
QString ErrorBox::message() const {
    return m_text->text();
}

} // namespace kit

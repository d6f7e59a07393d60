// Button construction and the busy state.
#include "desk/ui/kit/button.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QVariantAnimation>

namespace kit {

namespace {
// The icon of a button, and the larger one of an icon-only button.
constexpr int kIconPx = 18;
constexpr int kIconButtonIconPx = 20;

// Chooses the icon colour to go with each kind; a kind without its own case gets ink.
QColor iconColorFor(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::Filled:
    case ButtonKind::Danger:
        return theme::white;
    case ButtonKind::Whatsapp:
        return theme::whatsapp;
    case ButtonKind::DangerOutlined:
        return theme::danger;
    case ButtonKind::Icon:
        return theme::muted;
    default:
        return theme::ink;
    }
}
} // namespace

QPushButton* button(const QString& text, ButtonKind kind, const QString& iconName,
                    QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    theme::setButtonKind(b, kind);
    b->setFont(theme::font(theme::Type::Body, theme::Weight::Medium));
    b->setCursor(Qt::PointingHandCursor);
    // Enter on the focused button presses it, as Space does, on screens too (Qt does so only
    // inside dialogs, where this is already the default), so a day runs from the keyboard.
    b->setAutoDefault(true);
    if (!iconName.isEmpty()) {
        b->setIcon(icon(iconName, iconColorFor(kind), kIconPx));
        b->setIconSize(QSize(kIconPx, kIconPx));
    }
    return b;
}

QPushButton* iconButton(const QString& iconName, const QString& tip, QWidget* parent) {
    auto* b = button(QString(), ButtonKind::Icon, iconName, parent);
    // button() has already set an icon at 18; this one replaces it at 20, and the icon size must
    // follow or it would be drawn at the smaller size.
    b->setIcon(icon(iconName, theme::muted, kIconButtonIconPx));
    b->setIconSize(QSize(kIconButtonIconPx, kIconButtonIconPx));
    b->setToolTip(tip);
    b->setFixedSize(theme::compactControlHeight, theme::compactControlHeight);
    return b;
}

BusyButton::BusyButton(const QString& text, ButtonKind kind, QWidget* parent)
    : QPushButton(text, parent), m_turn(new QVariantAnimation(this)) {
    theme::setButtonKind(this, kind);
    setAutoDefault(true); // Enter presses it when focused, as kit::button's do
    setFont(theme::font(theme::Type::Body, theme::Weight::Medium));
    setCursor(Qt::PointingHandCursor);
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusyButton::setBusy(bool busy) {
    // A repeated call changes nothing: the spinner does not restart, and setBusy(false) on an idle
    // button does not enable one that was disabled for another reason.
    if (m_busy == busy) return;
    m_busy = busy;
    setEnabled(!busy);
    if (busy)
        m_turn->start();
    else
        m_turn->stop();
    update();
}

void BusyButton::paintEvent(QPaintEvent* event) {
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Text and icon are cleared only in this style option, so the style paints a bare button while
    // the real label and the size hint stay as they were.
    opt.text.clear();
    opt.icon = QIcon();
    QPainter p(this);
    style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
    // Centres the spinner: a button of 120 by 40 puts the 18-wide box at x = 60 - 9 = 51 and y =
    // 20 - 9 = 11.
    const QRectF box(width() / 2.0 - kIconPx / 2.0, height() / 2.0 - kIconPx / 2.0, kIconPx,
                     kIconPx);
    paintSpinner(p, box, theme::white, m_turn->currentValue().toInt());
}

} // namespace kit

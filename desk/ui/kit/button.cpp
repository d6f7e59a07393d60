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
QColor iconColorFor(const QString& kind) {
    if (kind == QLatin1String("filled") || kind == QLatin1String("danger")) return theme::white;
    if (kind == QLatin1String("whatsapp")) return theme::whatsapp;
    if (kind == QLatin1String("dangerOutlined")) return theme::danger;
    if (kind == QLatin1String("icon")) return theme::muted;
    return theme::ink;
}
} // namespace

QPushButton* button(const QString& text, const QString& kind, const QString& iconName,
                    QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setProperty("kind", kind);
    b->setFont(theme::ts(14, 500));
    b->setCursor(Qt::PointingHandCursor);
    if (!iconName.isEmpty()) {
        b->setIcon(icon(iconName, iconColorFor(kind), 18));
        b->setIconSize(QSize(18, 18));
    }
    return b;
}

QPushButton* iconButton(const QString& iconName, const QString& tip, QWidget* parent) {
    auto* b = button(QString(), QStringLiteral("icon"), iconName, parent);
    b->setIcon(icon(iconName, theme::muted, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setFixedSize(34, 34);
    return b;
}

BusyButton::BusyButton(const QString& text, const QString& kind, QWidget* parent)
    : QPushButton(text, parent), m_turn(new QVariantAnimation(this)) {
    setProperty("kind", kind);
    setFont(theme::ts(14, 500));
    setCursor(Qt::PointingHandCursor);
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusyButton::setBusy(bool busy) {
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
    opt.text.clear();
    opt.icon = QIcon();
    QPainter p(this);
    style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
    const QRectF box(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    paintSpinner(p, box, theme::white, m_turn->currentValue().toInt());
}

} // namespace kit

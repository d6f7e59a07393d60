// The update strip.
#include "desk/ui/shell/account_banner.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

// Draws the update strip and keeps it in step with the desk. The constructor builds the icon,
// label and button, then calls _redraw once, and each Desk::changed signal calls it again. The
// strip holds no update state of its own: _redraw reads the offer and the progress from the desk
// each time. The button only starts the install, and what follows shows up through later change
// signals.
AccountBanner::AccountBanner(Desk& desk, QWidget* parent) : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("accountBanner"));
    auto* row = kit::hbox(
        this, theme::Space::Snug,
        kit::Insets{theme::Space::XL, theme::Space::S, theme::Space::XL, theme::Space::S});
    row->addWidget(new kit::IconLabel(QStringLiteral("system_update_alt"), theme::brand, 20, this));
    m_text = kit::label(QString(), theme::font(theme::Type::Body, theme::Weight::Medium),
                        theme::ink, false, this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(m_text, 1);
    m_button = kit::button(QStringLiteral("تحديث الآن"), kit::ButtonKind::Outlined, {}, this);
    m_button->setFixedHeight(30);
    connect(m_button, &QPushButton::clicked, this, [this] { m_desk.installUpdate(); });
    row->addWidget(m_button);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    // Needs m_text and m_button to exist; without this first call the strip would show no state
    // until the next change.
    _redraw();
}

QString AccountBanner::text() const {
    return m_text->text();
}

void AccountBanner::_redraw() {
    const auto& update = m_desk.update();
    // Visibility is settled first, so with no update the strip hides and keeps its last text
    // unread.
    setVisible(update.has_value());
    if (!update) return;
    if (const auto progress = m_desk.updateProgress()) {
        // Progress is a fraction, rounded to the nearest whole percent: 0.426 gives 42.6, shown as
        // 43.
        const int percent = int(std::lround(*progress * 100));
        m_text->setText(QStringLiteral("جارٍ تنزيل التحديث ") + QString::number(percent) +
                        QStringLiteral("%…"));
        // While a download runs there is nothing to press; the path below shows the button again
        // once progress is gone.
        m_button->hide();
        return;
    }
    const QString version = util::s(update->value(QStringLiteral("version")).toVariant());
    const QString notes = util::s(update->value(QStringLiteral("notes")).toVariant());
    QString text = QStringLiteral("نسخة جديدة ") + version + QStringLiteral(" جاهزة");
    // Notes are optional; when they are empty the text ends after the version, without a dangling
    // colon.
    if (!notes.isEmpty()) text += QStringLiteral(": ") + notes;
    m_text->setText(text);
    m_button->show();
}

void AccountBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::overWhite(theme::brand, 0.08));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::line);
}

// CountryCard.
#include "desk/ui/setup/country_card.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QMouseEvent>

// Shows one country as a card with a radio mark and reports a left click through the callback. The
// card doesn't mark itself on a click: its owner decides which card is chosen and calls
// setChosen().
CountryCard::CountryCard(const QString& code, const QString& name, std::function<void()> onChoose,
                         QWidget* parent)
    : kit::Card(parent, theme::Radius::Card), m_code(code), m_onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("country_") + code);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(54);
    auto* row = kit::hbox(this, theme::Space::S,
                          kit::Insets{.left = theme::Space::Cozy, .right = theme::Space::M});
    row->addWidget(new kit::IconLabel(QStringLiteral("public"), theme::muted, 20, this));
    row->addWidget(kit::label(name, theme::font(theme::Type::Subtitle, theme::Weight::Semibold),
                              theme::ink, false, this),
                   1);
    m_radio = new kit::IconLabel(QStringLiteral("radio_button_unchecked"), theme::border, 20, this);
    row->addWidget(m_radio);
    // Must come after m_radio is created, since setChosen() writes to it; it also gives the card
    // its first ground and border.
    setChosen(false);
}

void CountryCard::setChosen(bool chosen) {
    m_chosen = chosen;
    setGround(chosen ? theme::soft : theme::white);
    setBorder(chosen ? theme::ink : theme::border, chosen ? 1.5 : 1);
    m_radio->setName(chosen ? QStringLiteral("radio_button_checked")
                            : QStringLiteral("radio_button_unchecked"));
    m_radio->setColor(chosen ? theme::ink : theme::border);
}

void CountryCard::mouseReleaseEvent(QMouseEvent* event) {
    // The release counts only inside the card, so pressing and then dragging off it cancels the
    // choice. An empty callback makes the card inert instead of throwing std::bad_function_call.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onChoose)
        m_onChoose();
}

// CountryCard: one of the two account countries on the setup form, chosen by a click.
#pragma once

#include "desk/ui/kit/card.h"

#include <functional>

namespace kit {
class IconLabel;
}

class CountryCard final : public kit::Card {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountryCard)

public:
    CountryCard(const QString& code, const QString& name, std::function<void()> onChoose,
                QWidget* parent = nullptr);
    void setChosen(bool chosen);
    [[nodiscard]] bool chosen() const { return m_chosen; }
    [[nodiscard]] QString code() const { return m_code; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_code;
    std::function<void()> m_onChoose;
    kit::IconLabel* m_radio;
    bool m_chosen = false;
};

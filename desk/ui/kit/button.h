// Buttons in the theme's kinds (ButtonKind: filled, outlined, text, icon, tonal, chip,
// danger, dangerOutlined, whatsapp); DeskStyle paints each kind.
#pragma once

#include "desk/ui/theme/kinds.h"

#include <QPushButton>

class QVariantAnimation;

namespace kit {

using theme::ButtonKind;

[[nodiscard]] QPushButton* button(const QString& text, ButtonKind kind,
                                  const QString& iconName = {}, QWidget* parent = nullptr);
// An icon-only button with a tooltip.
[[nodiscard]] QPushButton* iconButton(const QString& iconName, const QString& tip,
                                      QWidget* parent = nullptr);

// A button that, while busy, is disabled and shows a small spinner instead of its label.
class BusyButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)

public:
    BusyButton(const QString& text, ButtonKind kind, QWidget* parent = nullptr);
    void setBusy(bool busy);
    [[nodiscard]] bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    QVariantAnimation* m_turn;
};

} // namespace kit

// Buttons in the theme's kinds: "filled", "outlined", "text", "icon", "danger",
// "dangerOutlined", "whatsapp", "tonal" (a soft grey ground), "chip". DeskStyle paints them
// by the "kind" property.
#pragma once

#include <QPushButton>

class QVariantAnimation;

namespace kit {

[[nodiscard]] QPushButton* button(const QString& text, const QString& kind,
                                  const QString& iconName = {}, QWidget* parent = nullptr);
// An icon-only button with a tooltip.
[[nodiscard]] QPushButton* iconButton(const QString& iconName, const QString& tip,
                                      QWidget* parent = nullptr);

// A button that, while busy, is disabled and shows a small spinner instead of its label.
class BusyButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)

public:
    BusyButton(const QString& text, const QString& kind, QWidget* parent = nullptr);
    void setBusy(bool busy);
    [[nodiscard]] bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    QVariantAnimation* m_turn;
};

} // namespace kit

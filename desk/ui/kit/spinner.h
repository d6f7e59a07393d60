// A small turning arc shown while something loads or saves.
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kit {

class Spinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Spinner)

public:
    Spinner(int px, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_turn;
};

// Paints one frame of a spinner at `angle` degrees into `box`.
void paintSpinner(class QPainter& p, const QRectF& box, const QColor& color, int angle);

} // namespace kit

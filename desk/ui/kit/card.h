// Card: a white box with the card radius and a thin border, painted by itself. Its
// children are clipped to the rounded corners by an overlay at the end of construction
// (see clipCorners).
#pragma once

#include "desk/ui/theme/tokens.h"

#include <QColor>
#include <QFrame>

namespace kit {

class Card : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Card)

public:
    explicit Card(QWidget* parent = nullptr, theme::Radius radius = theme::Radius::Card);
    void setGround(const QColor& ground);
    void setBorder(const QColor& border, qreal width = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QColor m_ground;
    QColor m_border;
    qreal m_borderWidth = 1;
};

} // namespace kit

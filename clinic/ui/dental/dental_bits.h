// Small pieces the dental chart's sections share: the colour of a code as the widgets paint
// it, and the round mark (a code's colour dot, a legend swatch).
#pragma once

#include "clinic/core/dental/dental_model.h"

#include <QColor>
#include <QWidget>

namespace dentalui {

[[nodiscard]] inline QColor colorOf(const QString& code) {
    return QColor::fromRgb(dental::dentalColor(code));
}

// A filled circle (or, `outlined`, a rounded square frame) of `size` pixels in `color`.
class Dot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dot)

public:
    Dot(const QColor& color, int size, bool outlined = false, QWidget* parent = nullptr);
    [[nodiscard]] QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_outlined;
};

} // namespace dentalui

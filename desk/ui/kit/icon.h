// Icons of the outlined Material set, drawn from the bundled icon face by name.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace kit {

// A pixmap icon of `name` ("lock", "sync") in `color`, `px` logical pixels square.
[[nodiscard]] QIcon icon(const QString& name, const QColor& color, int px = 18);
[[nodiscard]] QPixmap iconPixmap(const QString& name, const QColor& color, int px, qreal dpr = 2.0);
// Paints `name` centred in `box`.
void paintIcon(class QPainter& p, const QRectF& box, const QString& name, const QColor& color,
               int px);

// A fixed-size glyph that can change name and colour.
class IconLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconLabel)

public:
    IconLabel(const QString& name, const QColor& color, int px, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setColor(const QColor& color);
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QSize sizeHint() const override { return {m_px, m_px}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    int m_px;
};

} // namespace kit

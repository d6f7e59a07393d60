// Text labels in the theme's styles.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace kit {

// A label with `font` in `color`; word-wrapped when `wrap`.
[[nodiscard]] QLabel* label(const QString& text, const QFont& font, const QColor& color,
                            bool wrap = false, QWidget* parent = nullptr);
// Vertically centred at the start edge of the window, whatever the text's own direction.
[[nodiscard]] Qt::Alignment startAlignment();
// Sets the text colour of a widget (WindowText and Text roles).
void setTextColor(QWidget* w, const QColor& color);
// A one-pixel line in the divider colour.
[[nodiscard]] QWidget* divider(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr);

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    [[nodiscard]] QString fullText() const { return m_full; }
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _elide();
    QString m_full;
};

} // namespace kit

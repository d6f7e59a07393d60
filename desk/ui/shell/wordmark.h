// The product's wordmark: a brand-blue mark and the word "Quorvel", drawn at any height.
#pragma once

#include <QWidget>

class Wordmark final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Wordmark)

public:
    explicit Wordmark(int height, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    // Paints the wordmark with its mark's top-left at `at` (used by printed documents too).
    static void paint(class QPainter& p, const QPointF& at, int height);
    [[nodiscard]] static qreal widthFor(int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
};

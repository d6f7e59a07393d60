// Seg: the dental chart's chooser, a row of options on a soft rounded ground; the current
// option is white with a light shadow and dark text, the others muted. Painted by itself;
// the options run from the window's start edge (the right, in the Arabic window).
#pragma once

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>

class Seg final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Seg)

public:
    // (key, label) in the order shown; `compact` is the smaller variant.
    Seg(QList<QPair<QString, QString>> options, QString current, bool compact = false,
        QWidget* parent = nullptr);

    [[nodiscard]] QString current() const { return m_current; }
    void setCurrent(const QString& key);
    // The option's rectangle, for tests that tap it.
    [[nodiscard]] QRect optionRect(const QString& key) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A tap on an option (also the current one).
    void picked(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QList<QRect> _rects() const;
    [[nodiscard]] QFont _font() const;

    QList<QPair<QString, QString>> m_options;
    QString m_current;
    bool m_compact;
};

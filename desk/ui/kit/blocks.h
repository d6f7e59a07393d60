// Display blocks: StatCard, Pill, Panel, EmptyState and ErrorBox.
#pragma once

#include "desk/ui/kit/card.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace kit {

class ElidedLabel;

// A figure with its label, icon disc and optional hint. The brand colour shows as ink.
class StatCard final : public Card {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatCard)

public:
    StatCard(const QString& label, const QString& value, const QString& icon, const QColor& color,
             const QString& hint = {}, QWidget* parent = nullptr);
    [[nodiscard]] QColor valueColor() const { return m_valueColor; }
    [[nodiscard]] QString value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;

private:
    QString m_label, m_value, m_icon, m_hint;
    QColor m_valueColor;
};

// A small status tag: text in `color` on that colour at 10 % over white.
class Pill final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Pill)

public:
    Pill(const QString& text, const QColor& color, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QColor color() const { return m_color; }
    // A pill that follows what it counts or echoes changes in place.
    void setText(const QString& text, const QColor& color);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// A titled card with an optional trailing control and a body inside `inset`.
class Panel final : public Card {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Panel)

public:
    Panel(const QString& title, QWidget* child, QWidget* trailing = nullptr,
          theme::Space inset = theme::Space::L, QWidget* parent = nullptr);
};

// A centred icon disc, title, optional message and optional action button.
class EmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyState)

public:
    EmptyState(const QString& icon, const QString& title, const QString& message = {},
               QWidget* action = nullptr, QWidget* parent = nullptr);
};

// An error message on a soft red ground.
class ErrorBox final : public Card {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorBox)

public:
    explicit ErrorBox(const QString& message = {}, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    [[nodiscard]] QString message() const;

private:
    QLabel* m_text;
};

} // namespace kit

// DayGrid: one day's appointments on a vertical time grid. Overlapping appointments share
// the width in lanes; a click on a free time books it, dragging a block moves it, dragging
// its lower edge resizes it, and a click on a block opens its menu. The grid is one painted
// widget (rows, hover marker, present-time line and blocks) that answers its own hit tests.
#pragma once

#include "clinic/ui/agenda/day_layout.h"

#include <QDate>
#include <QWidget>
#include <optional>

class Clinic;
class QLabel;
class QScrollArea;

namespace agenda {
class DayCanvas;
}

class DayGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayGrid)

public:
    DayGrid(Clinic& clinic, QDate day, Rows rows, QWidget* parent = nullptr);

    [[nodiscard]] QDate day() const { return m_day; }
    [[nodiscard]] const agenda::DayLayout& dayLayout() const { return m_layout; }
    // The painted area inside the scroll area.
    [[nodiscard]] QWidget* canvas() const;
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    // Where the block of appointment `id` is drawn, in the canvas's coordinates.
    [[nodiscard]] std::optional<QRectF> blockArea(const QString& id) const;
    // The view keeps its scroll position: the first jump of the day was made by an earlier
    // grid of the same day.
    void skipFirstScroll() { m_scrolled = true; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _firstScroll();

    Clinic& m_clinic;
    QDate m_day;
    agenda::DayLayout m_layout;
    QScrollArea* m_scroll;
    agenda::DayCanvas* m_canvas;
    bool m_scrolled = false;
};

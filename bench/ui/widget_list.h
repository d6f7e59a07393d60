// The list as it was built before the painted view: one widget per cell, one row widget
// per row, a layout in each. Kept here only as the baseline the list benchmarks measure
// the painted list against, in the same run.
#pragma once

#include "desk/ui/kit/rows_model.h"

#include <QFrame>
#include <QList>
#include <functional>

class QScrollArea;
class QHBoxLayout;

namespace before {

class WidgetList final : public QFrame {
public:
    using Cells = QList<QWidget*>;
    WidgetList(QList<kit::Col> cols, QList<Cells> rows, std::function<void(int)> onTap,
               QWidget* empty, QWidget* parent = nullptr);
    [[nodiscard]] int rowCount() const { return m_rowCount; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place(QHBoxLayout* layout, const Cells& cells);

    QList<kit::Col> m_cols;
    std::function<void(int)> m_onTap;
    QList<QWidget*> m_rows;
    int m_rowCount = 0;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_overlay = nullptr;
};

} // namespace before

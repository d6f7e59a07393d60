// DataList: the tabular list every screen shows its rows in. A white rounded box with a
// header row, rows of at least 48 with dividers, hover tint, and a tap callback.
//
// The rows are painted by one view over a rows model (rows_model.h, rows_view.h); a list
// of 200 rows is one widget, not one widget per cell. Screens give the rows as data with
// column readers (`Col::reads`, `withSub`, `asPill`). The older form that takes one cell
// widget per column is kept: its text cells (`cellText`, labels) and pills are read into
// the model and painted the same way; any other widget is placed over its cell.
#pragma once

#include "desk/ui/kit/rows_model.h"

#include <QFrame>
#include <QList>
#include <functional>

namespace kit {

class RowsView;

class DataList final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataList)

public:
    using Cells = QList<QWidget*>;
    using Tap = std::function<void(int)>;

    // Rows as data; `onTap` gets the row's index. `empty` is shown instead of the rows when
    // there are none; the list takes ownership of it.
    DataList(QList<Col> cols, Rows rows, Tap onTap, QWidget* empty, QWidget* parent = nullptr);
    // Rows as one widget per cell; the list takes ownership of `empty` and of every cell.
    DataList(QList<Col> cols, QList<Cells> rows, Tap onTap, QWidget* empty,
             QWidget* parent = nullptr);

    [[nodiscard]] int rowCount() const;
    [[nodiscard]] RowsModel* model() const { return m_model; }
    [[nodiscard]] RowsView* view() const { return m_view; }
    // Replaces the rows, keeping the scroll position and the selected row (found again by
    // its "id" when rows carry one, else by its place).
    void setRows(Rows rows);

    // What a reload carries over to the list that replaces this one.
    struct State {
        int scroll = 0;
        QVariant selected; // the selected row's "id", or its index; null when none
    };
    [[nodiscard]] State state() const;
    void restore(const State& state);

Q_SIGNALS:
    void rowActivated(int index, const Row& row);
    // An action cell was clicked (see Col::action).
    void actionActivated(int column, int index, const Row& row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build(QWidget* empty);

    QList<Col> m_cols;
    Tap m_onTap;
    RowsModel* m_model = nullptr;
    RowsView* m_view = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_overlay = nullptr;
};

} // namespace kit

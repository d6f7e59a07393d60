// RowsView: the painted body of a list. One delegate draws every cell in the kit's look
// (text lines with their own direction, pills, dividers between rows, the hover and
// selection tint); the pointer, a click and Enter activate a row; up and down move the
// selection; `empty` stands in the view's place while there are no rows.
#pragma once

#include "desk/ui/kit/rows_model.h"

#include <QPointer>
#include <QTableView>

namespace kit {

class RowsView final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowsView)

public:
    explicit RowsView(RowsModel* model, QWidget* parent = nullptr);

    [[nodiscard]] RowsModel* rowsModel() const { return m_model; }
    // The view shown instead of the rows when there are none; the view takes ownership.
    void setEmpty(QWidget* empty);
    [[nodiscard]] QWidget* empty() const { return m_empty; }
    [[nodiscard]] int hoveredRow() const { return m_hover; }
    // The selected row, or -1.
    [[nodiscard]] int selectedRow() const;
    void selectRow(int row);
    // Scrolls to `value` now, or as soon as the rows are laid out far enough.
    void restoreScroll(int value);

    // The first action column a row offers, or -1.
    [[nodiscard]] int actionColumn(int row) const;

Q_SIGNALS:
    void rowActivated(int index, const Row& row);
    // The action cell of `column` was clicked (or Ctrl+Enter on the row of its first one).
    void actionActivated(int column, int index, const Row& row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _placeColumns();
    void _rowsChanged();
    void _setHover(int row);
    void _updateRow(int row);

    RowsModel* m_model;
    QPointer<QWidget> m_empty;
    int m_hover = -1;
    std::optional<int> m_pendingScroll;
};

} // namespace kit

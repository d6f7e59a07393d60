// DataList: the tabular list every screen shows its rows in. A white rounded box with a
// header row, rows of at least 48 with dividers, hover tint, and a tap callback.
#pragma once

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace kit {

struct Col {
    Col(QString label, int flex = 1, bool end = false, std::optional<int> width = {})
        : label(std::move(label)), flex(flex), end(end), width(width) {}
    QString label;
    int flex = 1;
    bool end = false;         // align to the end edge (amounts)
    std::optional<int> width; // fixed width instead of a share
};

class DataList final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataList)

public:
    using Cells = QList<QWidget*>;

    // `empty` is shown instead of the rows when there are none; the list takes ownership
    // of it and of every cell.
    DataList(QList<Col> cols, QList<Cells> rows, std::function<void(int)> onTap, QWidget* empty,
             QWidget* parent = nullptr);

    [[nodiscard]] int rowCount() const { return m_rowCount; }
    // The row widget at `index` (for driving it in tests and for focus).
    [[nodiscard]] QWidget* rowAt(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place(QHBoxLayout* layout, const Cells& cells);

    QList<Col> m_cols;
    std::function<void(int)> m_onTap;
    QList<QWidget*> m_rows;
    int m_rowCount = 0;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_overlay = nullptr;
};

} // namespace kit

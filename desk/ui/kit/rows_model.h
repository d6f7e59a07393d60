// The list foundation: a table model over rows (string-keyed maps) whose columns say how a
// cell reads its row (text, second line, weight, colour, pill), and the placement rules of
// the list's columns (fixed widths, shares of the free width, start or end edge).
//
// Lists are painted, not assembled from widgets: a list of 200 rows costs one view and one
// delegate, and a reload only swaps the model's rows. The same holds for the large grids
// still to come: the agenda's day grid, the dental chart and the periodontal grid are each
// one widget that paints its cells and answers hit tests itself, never a forest of child
// widgets (one widget per tooth, slot or site).
#pragma once

#include "desk/core/util/values.h"
#include "desk/ui/theme/tokens.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <functional>
#include <optional>

namespace kit {

// One column of a list.
struct Col {
    using Text = std::function<QString(const Row&)>;
    using Color = std::function<QColor(const Row&)>;

    Col(QString label, int flex = 1, bool end = false, std::optional<int> width = {})
        : label(std::move(label)), flex(flex), end(end), width(width) {}

    QString label;
    int flex = 1;
    bool end = false;         // align to the end edge (amounts)
    std::optional<int> width; // fixed width instead of a share

    // How a cell reads its row. Without `textOf` the cell shows nothing.
    Text textOf;
    Text subOf;    // a second, smaller line in faint grey; none when empty
    Color colorOf; // the text's colour (ink when absent), or the pill's colour
    bool bold = false;
    bool pill = false; // the text as a status pill in `colorOf`
    // Per-row forms of `bold` and `pill`, for columns that mix them.
    std::function<bool(const Row&)> boldOf;
    std::function<bool(const Row&)> pillOf;
    // An action column: the glyph `icon` in `colorOf`'s colour where `actionOf` (none: every
    // row) says the row offers it, with `tip` as its tooltip; clicking it runs the list's
    // action for that row instead of activating the row (Ctrl+Enter from the keyboard).
    QString icon;
    QString tip;
    std::function<bool(const Row&)> actionOf;

    // Fluent setters, so that a screen writes its columns as one table:
    //   Col("المريض", 3).reads("name").withSub(phoneOf).strong()
    Col& reads(const QString& key) {
        textOf = [key](const Row& r) { return r.value(key).toString(); };
        return *this;
    }
    Col& reads(Text text) {
        textOf = std::move(text);
        return *this;
    }
    Col& withSub(Text sub) {
        subOf = std::move(sub);
        return *this;
    }
    Col& colored(Color color) {
        colorOf = std::move(color);
        return *this;
    }
    Col& asPill(Color color) {
        pill = true;
        colorOf = std::move(color);
        return *this;
    }
    Col& action(QString glyph, QColor color, QString tooltip,
                std::function<bool(const Row&)> offered = {}) {
        icon = std::move(glyph);
        tip = std::move(tooltip);
        colorOf = [color](const Row&) { return color; };
        actionOf = std::move(offered);
        return *this;
    }
    Col& strong() {
        bold = true;
        return *this;
    }
};

// Item roles beyond Qt's own, read by the list's delegate.
enum ListRole {
    SubRole = Qt::UserRole + 1, // QString: the second line
    PillRole,                   // bool: draw the text as a pill
    RowRole,                    // Row: the whole row
    BoldRole,                   // bool
    ActionRole,                 // QString: the glyph of an action cell the row offers
};

class RowsModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowsModel)

public:
    explicit RowsModel(QList<Col> cols, Rows rows = {}, QObject* parent = nullptr);

    [[nodiscard]] const QList<Col>& cols() const { return m_cols; }
    [[nodiscard]] const Rows& rows() const { return m_rows; }
    [[nodiscard]] const Row& row(int index) const { return m_rows.at(index); }
    // Replaces every row at once (one model reset).
    void setRows(Rows rows);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Col> m_cols;
    Rows m_rows;
};

// Where the columns' contents stand across a strip `width` wide, left to right as painted:
// 16 at each side, 12 between columns, fixed widths first, the rest shared by `flex`.
// Column 0 stands at the start edge (the right one when `rtl`).
struct Span {
    int x = 0;
    int width = 0;
};
[[nodiscard]] QList<Span> columnSpans(const QList<Col>& cols, int width, bool rtl);

inline constexpr int kListSide = theme::px(theme::Space::L); // space at each side of a row
inline constexpr int kListGap = theme::px(theme::Space::M);  // space between columns
inline constexpr int kHeaderHeight = 38;
inline constexpr int kRowMinHeight = 48;
inline constexpr int kRowPadding =
    theme::px(theme::Space::Tight); // above and below a row's content

} // namespace kit

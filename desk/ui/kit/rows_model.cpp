// The rows model and the column placement.
#include "desk/ui/kit/rows_model.h"

#include "desk/ui/theme/palette.h"

namespace kit {

RowsModel::RowsModel(QList<Col> cols, Rows rows, QObject* parent)
    : QAbstractTableModel(parent), m_cols(std::move(cols)), m_rows(std::move(rows)) {}

void RowsModel::setRows(Rows rows) {
    // The reset pair must enclose the swap: attached views drop their indexes and selection and
    // read the counts again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a cell has no children; only the invalid root index reports rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_cols.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_cols.size())
        return {};
    const Col& col = m_cols.at(index.column());
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return col.textOf ? col.textOf(row) : QString();
    case SubRole:
        return col.subOf ? col.subOf(row) : QString();
    case Qt::ForegroundRole:
        return col.colorOf ? col.colorOf(row) : theme::ink;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter | (col.end ? Qt::AlignTrailing : Qt::AlignLeading));
    case PillRole:
        return col.pill || (col.pillOf && col.pillOf(row));
    case BoldRole:
        return col.bold || (col.boldOf && col.boldOf(row));
    case RowRole:
        return row;
    case ActionRole:
        // An action needs an icon; without actionOf it applies to every row, otherwise to the rows
        // actionOf accepts. The tooltip below follows the same condition, so a cell without an
        // action shows no tip.
        return !col.icon.isEmpty() && (!col.actionOf || col.actionOf(row)) ? col.icon : QString();
    case Qt::ToolTipRole:
        return !col.icon.isEmpty() && (!col.actionOf || col.actionOf(row)) ? col.tip : QVariant();
    default:
        return {};
    }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_cols.size())
        return m_cols.at(section).label;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Places the columns from left to right: fixed widths are taken first, then flexible columns
// divide what is left by their flex.
QList<Span> columnSpans(const QList<Col>& cols, int width, bool rtl) {
    QList<Span> spans;
    const int n = int(cols.size());
    if (n == 0) return spans;
    int fixed = 0;
    int shares = 0;
    for (const Col& c : cols) {
        if (c.width)
            fixed += *c.width;
        else
            shares += qMax(1, c.flex);
    }
    // Never negative: when the fixed columns alone overfill the width, flexible ones shrink to 0
    // and the fixed ones run past the edge.
    const int free = qMax(0, width - 2 * kListSide - kListGap * (n - 1) - fixed);
    // Shares are handed out by running total so that rounding never loses a pixel.
    int given = 0;
    int sharesSoFar = 0;
    int x = kListSide;
    for (const Col& c : cols) {
        int w = 0;
        if (c.width) {
            w = *c.width;
        } else {
            // A flex below 1 counts as 1, as in the sum above; the two must agree for the last
            // flexible column to end exactly at free.
            sharesSoFar += qMax(1, c.flex);
            // With 100 free pixels and three equal shares, upTo runs 33, 66, 100, giving widths
            // 33, 33 and 34. The product is taken in 64 bits so that it cannot overflow int.
            const int upTo = shares > 0 ? int(qint64(free) * sharesSoFar / shares) : 0;
            w = upTo - given;
            given = upTo;
        }
        spans << Span{x, w};
        x += w + kListGap;
    }
    // Mirrors each span while the list keeps column order: in a width of 300, a span at 10 that is
    // 50 wide moves to 240.
    if (rtl)
        for (Span& s : spans)
            s.x = width - s.x - s.width;
    return spans;
}

} // namespace kit

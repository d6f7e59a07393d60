// DataList: the header, the painted rows, the rounded clip, and the reading of cell widgets.
#include "desk/ui/kit/data_list.h"

#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextOption>
#include <QVBoxLayout>

namespace kit {

namespace {

// The header row: each column's label in grey, standing above its cells (the rows' view
// may be narrower than the box while its scroll bar shows).
class Header final : public QWidget {
public:
    // The view is only borrowed: paintEvent reads its viewport for place and width, so the view
    // must exist before the header is made.
    Header(const QList<Col>& cols, RowsView* view, QWidget* parent)
        : QWidget(parent), m_cols(cols), m_view(view) {
        setObjectName(QStringLiteral("dataListHeader"));
        setFixedHeight(kHeaderHeight);
        // A painter opened on a widget starts with that widget's font, so paintEvent sets none.
        setFont(theme::font(theme::Type::Meta, theme::Weight::Medium));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QWidget* port = m_view->viewport();
        const bool rtl = isRightToLeft();
        // Until the view is laid out its viewport spans the whole box.
        const int x0 = port->isVisible()
                           ? port->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x()
                           : 0;
        const int w = port->isVisible() ? port->width() : width();
        // Spans count from the viewport's left edge, and x0 shifts them into the header's own
        // coordinates. In a right-to-left list the scroll bar stands on the left: were it 10 wide,
        // x0 would grow by 10 and every label would move with its cells.
        const QList<Span> spans = columnSpans(m_cols, w, rtl);
        p.setPen(theme::muted);
        for (int c = 0; c < spans.size(); ++c) {
            // Labels stand at the column's leading edge, or at the trailing edge when `end` is
            // set. Right-to-left with `end` false gives right, with `end` true gives left;
            // left-to-right is the reverse. The side is already worked out here, so AlignAbsolute
            // keeps Qt from mirroring it a second time.
            const bool right = rtl != m_cols.at(c).end;
            QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute |
                               (right ? Qt::AlignRight : Qt::AlignLeft));
            option.setTextDirection(layoutDirection());
            option.setWrapMode(QTextOption::NoWrap);
            const QRect r(x0 + spans.at(c).x, 0, spans.at(c).width, height());
            p.save();
            // With wrapping off, a label wider than its column would run into the next one; the
            // clip cuts it at the column's edge.
            p.setClipRect(r);
            p.drawText(QRectF(r), m_cols.at(c).label, option);
            p.restore();
        }
    }

private:
    QList<Col> m_cols;
    RowsView* m_view;
};

// Paints the box's border and whites out what lies outside its rounded corners, above
// the rows, so that hover tints never show square corners.
class Frame final : public QWidget {
public:
    explicit Frame(QWidget* parent) : QWidget(parent) {
        // The frame covers the whole list, so without this it would take the clicks and hovers
        // meant for the rows beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, a pen 1 wide covers exactly the outermost pixels instead
        // of being half cut off by the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inner;
        inner.addRoundedRect(box, theme::px(theme::Radius::Card), theme::px(theme::Radius::Card));
        // The parent is the list, whose Window colour _build sets to white; that brush fills the
        // four corner pieces left when the rounded box is taken from the full rectangle.
        p.fillPath(outside.subtracted(inner), parentWidget()->palette().window());
        p.setPen(QPen(theme::line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, theme::px(theme::Radius::Card), theme::px(theme::Radius::Card));
    }
};

// Names a cell's values inside a Row: column 2 with ".sub" gives "cell2.sub", and with an empty
// part "cell2". The readers and the filling loop in readCells must both build their keys here, or
// the cells read back empty.
QString cellKey(int column, const char* part) {
    return QStringLiteral("cell%1%2").arg(column).arg(QLatin1String(part));
}

// A list given cell widgets reads each text cell and pill into its row, so that the
// painted list shows them exactly; a cell of another kind stays a widget over its cell.
struct ReadCells {
    QList<Col> cols;
    Rows rows;
    // Row, column and widget of each cell that could not be read as text.
    QList<std::tuple<int, int, QWidget*>> placed;
};

// Works in two passes: the columns first get readers that look up this column's keys, replacing
// any readers they came with, then each widget's values are stored under those keys. The lambdas
// capture the keys by value because they outlive this call inside the model.
ReadCells readCells(QList<Col> cols, const QList<DataList::Cells>& cells) {
    ReadCells out;
    for (int c = 0; c < cols.size(); ++c) {
        Col col = cols.at(c);
        const QString text = cellKey(c, ""), sub = cellKey(c, ".sub"), bold = cellKey(c, ".bold"),
                      color = cellKey(c, ".color"), pill = cellKey(c, ".pill");
        col.textOf = [text](const Row& r) { return r.value(text).toString(); };
        col.subOf = [sub](const Row& r) { return r.value(sub).toString(); };
        col.boldOf = [bold](const Row& r) { return r.value(bold).toBool(); };
        col.pillOf = [pill](const Row& r) { return r.value(pill).toBool(); };
        // Cells made by cellText store no colour, so they fall back to ink here.
        col.colorOf = [color](const Row& r) {
            const QVariant v = r.value(color);
            return v.isValid() ? v.value<QColor>() : theme::ink;
        };
        out.cols << col;
    }
    for (int i = 0; i < cells.size(); ++i) {
        Row row;
        const DataList::Cells& line = cells.at(i);
        for (int c = 0; c < line.size() && c < cols.size(); ++c) {
            QWidget* w = line.at(c);
            // A null cell, like a line shorter than the columns, leaves its keys unset and reads
            // as empty text.
            if (!w) continue;
            // cellText returns a plain QWidget, so it is known by its object name and read through
            // its properties rather than by type.
            if (w->objectName() == QLatin1String("cellText")) {
                row.insert(cellKey(c, ""), w->property("cellText"));
                row.insert(cellKey(c, ".sub"), w->property("cellSub"));
                row.insert(cellKey(c, ".bold"), w->property("cellBold"));
            } else if (auto* pill = qobject_cast<Pill*>(w)) {
                row.insert(cellKey(c, ""), pill->text());
                row.insert(cellKey(c, ".pill"), true);
                row.insert(cellKey(c, ".color"), pill->color());
            } else if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
                row.insert(cellKey(c, ""), elided->fullText());
                // Only semibold (600) and heavier count as bold; a medium label (500) is painted
                // as regular.
                row.insert(cellKey(c, ".bold"), elided->font().weight() >= QFont::DemiBold);
                row.insert(cellKey(c, ".color"), elided->palette().color(QPalette::WindowText));
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                row.insert(cellKey(c, ""), l->text());
                row.insert(cellKey(c, ".bold"), l->font().weight() >= QFont::DemiBold);
                row.insert(cellKey(c, ".color"), l->palette().color(QPalette::WindowText));
            } else {
                out.placed << std::tuple<int, int, QWidget*>{i, c, w};
                // Skips the deletion below, since this widget goes on living over its cell.
                continue;
            }
            // The values are now copied into the row, so the widget is no longer needed.
            w->deleteLater();
        }
        // Added even when nothing was read, so that row i of the model stays line i of the input,
        // which `placed` relies on.
        out.rows << row;
    }
    return out;
}

// A cell widget placed over its cell, inside the row's padding and at the column's edge.
QWidget* holder(QWidget* cell, const Col& col, int column, int columns) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    const int start = column == 0 ? kListSide : kListGap / 2;
    const int end = column == columns - 1 ? kListSide : kListGap / 2;
    row->setContentsMargins(start, kRowPadding, end, kRowPadding);
    // The alignment keeps the widget from being stretched over the whole cell, and leading and
    // trailing follow the layout direction.
    row->addWidget(cell, 1, Qt::AlignVCenter | (col.end ? Qt::AlignTrailing : Qt::AlignLeading));
    return box;
}

} // namespace

DataList::DataList(QList<Col> cols, Rows rows, Tap onTap, QWidget* empty, QWidget* parent)
    : QFrame(parent), m_cols(std::move(cols)), m_onTap(std::move(onTap)) {
    // `cols` has been moved from by now, so the model is built from m_cols.
    m_model = new RowsModel(m_cols, std::move(rows), this);
    _build(empty);
}

DataList::DataList(QList<Col> cols, QList<Cells> rows, Tap onTap, QWidget* empty, QWidget* parent)
    : QFrame(parent), m_cols(std::move(cols)), m_onTap(std::move(onTap)) {
    // The model gets the columns with the key readers, while m_cols keeps the caller's own for the
    // header and the holders.
    ReadCells read = readCells(m_cols, rows);
    m_model = new RowsModel(read.cols, std::move(read.rows), this);
    _build(empty);
    // Has to follow _build, which creates the view. The view takes ownership of each holder, and
    // with it the cell inside.
    for (const auto& [r, c, w] : read.placed)
        m_view->setIndexWidget(m_model->index(r, c),
                               holder(w, m_cols.at(c), c, int(m_cols.size())));
}

// Shared by both constructors, which must set m_model first because the view is built on it.
void DataList::_build(QWidget* empty) {
    setObjectName(QStringLiteral("dataList"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::white);
    setPalette(pal);

    auto* column = vbox(this, Space::None, Insets::all(Space::Hair));
    m_view = new RowsView(m_model, this);
    // Made after the view it measures, though it stands above it in the column.
    m_header = new Header(m_cols, m_view, this);
    column->addWidget(m_header);
    column->addWidget(divider(Qt::Horizontal, this));
    column->addWidget(m_view, 1);
    m_view->setEmpty(empty);
    // The header follows the rows' width as the scroll bar comes and goes.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, m_header,
            [this] { m_header->update(); });
    // The signal goes out before the callback, and the callback may be empty.
    connect(m_view, &RowsView::rowActivated, this, [this](int index, const Row& row) {
        Q_EMIT rowActivated(index, row);
        if (m_onTap) m_onTap(index);
    });
    connect(m_view, &RowsView::actionActivated, this, &DataList::actionActivated);
    // Kept out of the layout so that it can lie over the other children; resizeEvent gives it its
    // size.
    m_overlay = new Frame(this);
    m_overlay->raise();
}

int DataList::rowCount() const {
    return m_model->rowCount();
}

void DataList::setRows(Rows rows) {
    // Taken before the model changes, while the selected index still points at the old row and its
    // id can be read.
    const State kept = state();
    m_model->setRows(std::move(rows));
    restore(kept);
}

DataList::State DataList::state() const {
    State s;
    s.scroll = m_view->verticalScrollBar()->value();
    const int selected = m_view->selectedRow();
    if (selected >= 0) {
        const Row& row = m_model->row(selected);
        // A selected row 3 with an "id" is kept as that id; without one it is kept as the number
        // 3.
        s.selected = row.contains(QStringLiteral("id")) ? row.value(QStringLiteral("id"))
                                                        : QVariant(selected);
    }
    return s;
}

void DataList::restore(const State& state) {
    if (state.selected.isValid()) {
        int found = -1;
        const Rows& rows = m_model->rows();
        // The first row with a matching id wins.
        for (int i = 0; i < rows.size() && found < 0; ++i)
            if (rows.at(i).contains(QStringLiteral("id")) &&
                rows.at(i).value(QStringLiteral("id")) == state.selected)
                found = i;
        // An int may be an id or an index, so it is used as an index only when the new rows carry
        // no ids, judged by the first row. A kept id 7 that is gone from rows with ids therefore
        // selects nothing, rather than row 7.
        if (found < 0 && state.selected.typeId() == QMetaType::Int &&
            (rows.isEmpty() || !rows.first().contains(QStringLiteral("id"))))
            found = state.selected.toInt();
        if (found >= 0) m_view->selectRow(found);
    }
    // Done last, so that the kept position stands over any scrolling the selection may cause.
    m_view->restoreScroll(state.scroll);
}

void DataList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

} // namespace kit

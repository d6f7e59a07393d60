// The list body: column placement, the one cell delegate, hover, keys and the empty view.
#include "desk/ui/kit/rows_view.h"

#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCursor>
#include <QHeaderView>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace kit {

namespace {

// Half the gap between columns; each column's section carries half of the gap on each side
// and the row's side space at the outer edges, so the sections tile the whole width.
constexpr int kHalfGap = kListGap / 2;

// The padding is part of the column's section: the row's side space before column 0, half a gap
// before the others. _placeColumns() adds it to the section's width and paint() takes it off
// again, so both must go on using these two helpers.
int startPad(int column) {
    return column == 0 ? kListSide : kHalfGap;
}
// With three columns the pads are 16+6, 6+6 and 6+16, together 56: two sides of 16 and two gaps of
// 12. A single column gets the side space at both ends.
int endPad(int column, int count) {
    return column == count - 1 ? kListSide : kHalfGap;
}

struct Fonts {
    QFont main = theme::font(theme::Type::Body);
    QFont bold = theme::font(theme::Type::Body, theme::Weight::Semibold);
    QFont sub = theme::font(theme::Type::Caption);
    QFont pill = theme::font(theme::Type::Caption, theme::Weight::Medium);
};

// Built on the first call rather than at load time, because fonts need the application object, and
// then kept for the whole run. paint() and _rowsChanged() measure with this same set, so the row
// heights fit the text drawn in them.
const Fonts& fonts() {
    static const Fonts f;
    return f;
}

// Paints one cell: the tint, the divider under the row, and the content at the column's
// start or end edge, vertically centred in the row above the divider.
class CellDelegate final : public QStyledItemDelegate {
public:
    explicit CellDelegate(RowsView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const QRect cell = option.rect;
        // The bottom pixel row of the cell is left out of the band. It belongs to the divider, so
        // the tint never covers it and the content is centred without it.
        const QRect band(cell.x(), cell.y(), cell.width(), cell.height() - 1);
        if (row == m_view->hoveredRow() ||
            m_view->selectionModel()->isRowSelected(row, QModelIndex()))
            p->fillRect(band, theme::tinted);
        // The last row gets no divider, as nothing follows it.
        if (row < m_view->model()->rowCount() - 1)
            p->fillRect(QRect(cell.x(), cell.bottom(), cell.width(), 1), theme::line);

        const bool rtl = m_view->isRightToLeft();
        const int column = index.column();
        const int columns = m_view->model()->columnCount();
        const int lead = startPad(column);
        const int trail = endPad(column, columns);
        // In a right-to-left list the column's start is its right edge, so the pads swap sides:
        // column 0 of three loses 6 at the left and 16 at the right.
        const QRect content = band.adjusted(rtl ? trail : lead, 0, rtl ? -lead : -trail, 0);
        if (content.width() <= 0) return;
        // Cells at the end edge (amounts) stand at the left in a right-to-left list.
        const bool atEnd = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignTrailing;
        // True when the content stands at the right: a start column in a right-to-left list or an
        // end column in a left-to-right one. The other two combinations stand at the left.
        const bool right = rtl != atEnd;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();

        // An offered action wins over everything else in the cell: only the glyph is painted, and
        // pill and text are skipped.
        if (const QString glyph = index.data(ActionRole).toString(); !glyph.isEmpty()) {
            constexpr int kGlyph = 20;
            // QRect::right() is the last pixel inside, hence the + 1. Content from x 100, 50 wide,
            // has right() 149, so the glyph starts at 130 and ends on the content's edge.
            const int x = right ? content.right() + 1 - kGlyph : content.x();
            paintIcon(*p,
                      QRectF(x, content.y() + (content.height() - kGlyph) / 2.0, kGlyph, kGlyph),
                      glyph, color, kGlyph);
            return;
        }
        if (index.data(PillRole).toBool()) {
            if (text.isEmpty()) return;
            const QFontMetrics fm(fonts().pill);
            // The pill is 8 wider than its text on each side but never wider than the content. The
            // 6 added to its height is repeated in _rowsChanged(), which must reserve room for it.
            const QSize size(qMin(fm.horizontalAdvance(text) + 16, content.width()),
                             fm.height() + 6);
            const int x = right ? content.right() + 1 - size.width() : content.x();
            const QRect box(QPoint(x, content.y() + (content.height() - size.height()) / 2), size);
            // The painter is shared by the cells of one paint pass, so pen, brush, font and clip
            // are put back after each cell that changes them.
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(theme::overWhite(color, 0.1));
            p->drawRoundedRect(box, theme::px(theme::Radius::Pill), theme::px(theme::Radius::Pill));
            p->setFont(fonts().pill);
            p->setPen(color);
            p->drawText(box, Qt::AlignCenter, text);
            p->restore();
            return;
        }

        const QString sub = index.data(SubRole).toString();
        const QFont& mainFont = index.data(BoldRole).toBool() ? fonts().bold : fonts().main;
        const QFontMetrics mainFm(mainFont);
        const QFontMetrics subFm(fonts().sub);
        // The two lines form one block as wide as the longer line (or the cell); the block
        // stands at the cell's edge and its lines at the block's start edge.
        const QString mainShown = isolate(text);
        const QString subShown = sub.isEmpty() ? QString() : isolate(sub);
        // The isolated strings are measured because they are the ones drawn.
        const int mainWide = mainFm.horizontalAdvance(mainShown);
        const int subWide = sub.isEmpty() ? 0 : subFm.horizontalAdvance(subShown);
        const int wide = qMax(mainWide, subWide);
        // The 2 extra pixels keep rounding from cutting a line that fits. With lines of 80 and 120
        // in a content 200 wide, the block is 122 and both are shown whole; in a content of 100
        // the block is 100 and only the longer line gets an ellipsis.
        const int blockWidth = qMin(wide + 2, content.width());
        const int blockHeight = mainFm.height() + (sub.isEmpty() ? 0 : 1 + subFm.height());
        const int x = right ? content.right() + 1 - blockWidth : content.x();
        int y = content.y() + (content.height() - blockHeight) / 2;
        p->save();
        p->setClipRect(content);
        _line(p, QRect(x, y, blockWidth, mainFm.height()), mainShown, mainWide, text, mainFont,
              color, rtl);
        if (!sub.isEmpty()) {
            y += mainFm.height() + 1;
            _line(p, QRect(x, y, blockWidth, subFm.height()), subShown, subWide, sub, fonts().sub,
                  theme::faint, rtl);
        }
        p->restore();
    }

private:
    // One line cut with an ellipsis, read in its own direction (a phone number or a Latin
    // name keeps its order inside the mirrored list).
    static void _line(QPainter* p, const QRect& r, const QString& shown, int advance,
                      const QString& plain, const QFont& font, const QColor& color, bool rtl) {
        const QFontMetrics fm(font);
        // The side comes from the list's direction, the reading order from the text's own.
        // AlignAbsolute keeps the two apart: without it Qt would mirror left and right for a
        // right-to-left text.
        QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute |
                           (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(dirOf(plain));
        option.setWrapMode(QTextOption::NoWrap);
        p->setFont(font);
        p->setPen(color);
        // Only a line wider than its cell is measured again to be cut.
        p->drawText(QRectF(r),
                    advance <= r.width() ? shown : fm.elidedText(shown, Qt::ElideRight, r.width()),
                    option);
    }

    RowsView* m_view;
};

} // namespace

RowsView::RowsView(RowsModel* model, QWidget* parent) : QTableView(parent), m_model(model) {
    setObjectName(QStringLiteral("rowsView"));
    // Must come before the connections below: it makes the headers follow the model first, so they
    // already have their new sections when _rowsChanged() resizes them. It also creates the
    // selection model used throughout this class.
    setModel(model);
    setItemDelegate(new CellDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The sections are sized to tile the viewport exactly, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabKeyNavigation(false);
    setMouseTracking(true);
    // Makes Qt send the viewport the hover events that viewportEvent() turns into the hovered row.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, theme::white);
    pal.setColor(QPalette::Window, theme::white);
    setPalette(pal);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Qt would otherwise hold sections to the style's minimum, and a narrow column would push the
    // others beyond the viewport.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // One click gives one signal: an action cell that the row offers reports the action, any other
    // cell activates the row. The Row passed along is a reference into the model, so a receiver
    // that replaces the rows must copy what it needs first.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        if (!index.data(ActionRole).toString().isEmpty())
            Q_EMIT actionActivated(index.column(), index.row(), m_model->row(index.row()));
        else
            Q_EMIT rowActivated(index.row(), m_model->row(index.row()));
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _rowsChanged(); });
    // Rows move under a still pointer while the list scrolls; the tint follows the pointer.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // With no row tinted and the pointer elsewhere there is nothing to follow. A tinted row is
        // still checked, so that its tint goes when the pointer has left.
        if (m_hover < 0 && !viewport()->underMouse()) return;
        const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        _setHover(viewport()->rect().contains(at) ? indexAt(at).row() : -1);
    });
    // Completes restoreScroll(). A wanted value of 900 waits while the maximum is 400 and is
    // applied once, when the maximum reaches 900 or more.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_pendingScroll && *m_pendingScroll <= max) {
            verticalScrollBar()->setValue(*m_pendingScroll);
            m_pendingScroll.reset();
        }
    });
    _rowsChanged();
}

void RowsView::setEmpty(QWidget* empty) {
    // Deleted later, not at once, so that the old widget may itself be handling the event that led
    // here. Passing null just removes it.
    if (m_empty) m_empty->deleteLater();
    m_empty = empty;
    // The parent is the view, not the viewport, because viewport()->geometry() is given in the
    // view's coordinates. Setting a parent also hides the widget, and _rowsChanged() then decides
    // whether it shows.
    if (empty) empty->setParent(this);
    _rowsChanged();
}

int RowsView::selectedRow() const {
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RowsView::selectRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    // Sets the current index along with the selection, since Enter acts on the current index. A
    // row out of range leaves both as they were.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void RowsView::restoreScroll(int value) {
    // A scroll bar clamps values beyond its maximum, so a position the rows don't reach yet is
    // kept aside instead of being lost.
    if (value <= verticalScrollBar()->maximum()) {
        verticalScrollBar()->setValue(value);
        m_pendingScroll.reset();
    } else {
        m_pendingScroll = value;
    }
}

void RowsView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        const int row = currentIndex().row();
        const int action = actionColumn(row);
        // Ctrl+Enter on a row that offers no action does nothing, and it doesn't fall back to
        // activating the row.
        if (event->modifiers() & Qt::ControlModifier) {
            if (action >= 0) Q_EMIT actionActivated(action, row, m_model->row(row));
        } else {
            Q_EMIT rowActivated(row, m_model->row(row));
        }
        // Accepted in either case, so the key doesn't travel on to a parent such as a dialog with
        // a default button.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

int RowsView::actionColumn(int row) const {
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_model->index(row, c).data(ActionRole).toString().isEmpty()) return c;
    return -1;
}

bool RowsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPoint at = static_cast<QHoverEvent*>(event)->position().toPoint();
        // A row at y 98 with height 49 has its divider at y 146; there and below the last row the
        // hover becomes -1.
        const QModelIndex index = indexAt(at);
        // The divider under a row belongs to no row's tint.
        const bool onDivider = index.isValid() && at.y() == rowViewportPosition(index.row()) +
                                                                rowHeight(index.row()) - 1;
        _setHover(index.isValid() && !onDivider ? index.row() : -1);
        break;
    }
    case QEvent::HoverLeave:
        _setHover(-1);
        break;
    default:
        break;
    }
    // The events still go to the base class, which has its own hover and mouse handling.
    return QTableView::viewportEvent(event);
}

void RowsView::resizeEvent(QResizeEvent* event) {
    // Runs for the viewport's size, so the columns are also placed anew when the vertical scroll
    // bar appears or goes.
    QTableView::resizeEvent(event);
    _placeColumns();
    if (m_empty) m_empty->setGeometry(viewport()->geometry());
}

void RowsView::_placeColumns() {
    // Only the widths are used here, so the direction is fixed and span c belongs to column c; the
    // table itself mirrors the sections in a right-to-left list.
    const QList<Span> spans = columnSpans(m_model->cols(), viewport()->width(), false);
    const int n = int(spans.size());
    for (int c = 0; c < n; ++c)
        setColumnWidth(c, spans.at(c).width + startPad(c) + endPad(c, n));
}

void RowsView::_rowsChanged() {
    const int count = m_model->rowCount();
    // Rows are at least 48 high with 6 above and below their content, plus the divider.
    const QFontMetrics mainFm(fonts().bold);
    const QFontMetrics subFm(fonts().sub);
    const QFontMetrics pillFm(fonts().pill);
    // The semi-bold font stands for every main line, so a row's height doesn't depend on which of
    // its cells are bold.
    int single = mainFm.height();
    for (const Col& c : m_model->cols())
        if (c.pill || c.pillOf) single = qMax(single, pillFm.height() + 6);
    // With a main line of 20 and a second line of 16, a plain row needs 32, is raised to 48 and
    // gets 49 with the divider. Two lines need 37 + 12 = 49, which gives 50.
    const int plain = qMax(kRowMinHeight, single + 2 * kRowPadding) + 1;
    const int twoLines =
        qMax(kRowMinHeight, qMax(single, mainFm.height() + 1 + subFm.height()) + 2 * kRowPadding) +
        1;
    // This sets all rows back to the plain height, so it must come before the taller rows are
    // resized below.
    verticalHeader()->setDefaultSectionSize(plain);
    // When both heights are equal, no row is resized and the second lines needn't be read for the
    // whole list.
    if (twoLines != plain) {
        const QList<Col>& cols = m_model->cols();
        for (int r = 0; r < count; ++r) {
            const Row& row = m_model->row(r);
            for (const Col& c : cols)
                if (c.subOf && !c.pill && !c.subOf(row).isEmpty()) {
                    verticalHeader()->resizeSection(r, twoLines);
                    break;
                }
        }
    }
    // The hovered row may be gone after a reload; the index must not outlive it.
    if (m_hover >= count) m_hover = -1;
    if (m_empty) {
        m_empty->setGeometry(viewport()->geometry());
        m_empty->setVisible(count == 0);
        // The empty widget is a sibling of the viewport and covers it only when it lies on top.
        if (count == 0) m_empty->raise();
    }
}

void RowsView::_setHover(int row) {
    if (row == m_hover) return;
    const int old = m_hover;
    // Set before the repaints are asked for, so that the old row is painted without the tint and
    // the new one with it. Either row may be -1, which _updateRow() ignores.
    m_hover = row;
    _updateRow(old);
    _updateRow(row);
}

void RowsView::_updateRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

} // namespace kit

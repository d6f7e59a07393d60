// The widget-per-cell list, as it was: the benchmarks' baseline.
#include "widget_list.h"

#include "desk/ui/kit/label.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace before {

using kit::Col;
using kit::divider;
using kit::label;

namespace {

// Builds the complete list in the constructor: a header, a divider, and then either the empty
// widget or a scroll area holding one Row per entry. Header and rows both pass through _place with
// the same side margin and spacing, which is what lines their columns up. A tap travels from Row
// to the callback as the row's index. A Frame lies over everything and is in no layout, so
// resizeEvent keeps it at full size and on top.
constexpr int kSide = 16;

// A row: hover tint, hand pointer, tap.
class Row final : public QWidget {
public:
    Row(int index, std::function<void(int)> onTap, QWidget* parent)
        : QWidget(parent), m_index(index), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("dataRow"));
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints;
        // without it the tint would not follow the pointer.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A row that is not hovered paints nothing, so the list's white background shows through.
        if (!underMouse()) return;
        QPainter p(this);
        p.fillRect(rect(), theme::tinted);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged off the row and released elsewhere is not a tap, and an empty
        // callback is simply not called.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap(m_index);
    }

private:
    int m_index;
    std::function<void(int)> m_onTap;
};

// Paints the box's border and whites out what lies outside its rounded corners, above
// the rows, so that hover tints never show square corners.
class Frame final : public QWidget {
public:
    explicit Frame(QWidget* parent) : QWidget(parent) {
        // The frame covers the whole list, so without this it would take the clicks and hovers
        // meant for the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the stroke on whole
        // pixels: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to
        // 100.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inner;
        inner.addRoundedRect(box, theme::px(theme::Radius::Card), theme::px(theme::Radius::Card));
        // Full rectangle minus rounded box leaves just the four corners and the thin rim, filled
        // with the parent's window colour, which WidgetList sets to white.
        p.fillPath(outside.subtracted(inner), parentWidget()->palette().window());
        p.setPen(QPen(theme::line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, theme::px(theme::Radius::Card), theme::px(theme::Radius::Card));
    }
};

} // namespace

WidgetList::WidgetList(QList<Col> cols, QList<Cells> rows, std::function<void(int)> onTap,
                       QWidget* empty, QWidget* parent)
    : QFrame(parent), m_cols(std::move(cols)), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("widgetList"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::white);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the content clear of the border that Frame draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setFixedHeight(38);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(kSide, 0, kSide, 0);
    headerRow->setSpacing(12);
    Cells heads;
    for (const Col& c : m_cols) {
        auto* l = label(c.label, theme::ts(12.5, 500), theme::muted, false);
        heads << l;
    }
    _place(headerRow, heads);
    column->addWidget(m_header);
    column->addWidget(divider(Qt::Horizontal, this));

    m_rowCount = int(rows.size());
    if (rows.isEmpty()) {
        // The empty widget is handed over in either case: here the layout adopts it, while with
        // rows present it is not needed and is deleted. Without one, the stretch holds the header
        // at the top.
        if (empty)
            column->addWidget(empty, 1);
        else
            column->addStretch(1);
    } else {
        if (empty) empty->deleteLater();
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget(m_scroll);
        auto* list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        for (int i = 0; i < rows.size(); ++i) {
            // Dividers go between rows only, so three rows get two.
            if (i > 0) list->addWidget(divider(Qt::Horizontal, body));
            auto* row = new Row(i, m_onTap, body);
            auto* cells = new QHBoxLayout(row);
            cells->setContentsMargins(kSide, 6, kSide, 6);
            cells->setSpacing(12);
            _place(cells, rows.at(i));
            list->addWidget(row);
            m_rows << row;
        }
        // Takes up the spare height, so a short list stays at the top and its rows are not
        // stretched.
        list->addStretch(1);
        m_scroll->setWidget(body);
        column->addWidget(m_scroll, 1);
        // Keep header cells above row cells while the scroll bar takes its width.
        connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, headerRow](int, int max) {
                    // A maximum above 0 means the rows overflow the viewport and the bar takes
                    // room. With a bar 14 pixels wide the header margin on that side becomes 16 +
                    // 14 = 30; otherwise it returns to 16.
                    const int bar = max > 0 ? m_scroll->verticalScrollBar()->width() : 0;
                    // The vertical bar stands at the left edge in a right-to-left window.
                    if (isRightToLeft())
                        headerRow->setContentsMargins(kSide + bar, 0, kSide, 0);
                    else
                        headerRow->setContentsMargins(kSide, 0, kSide + bar, 0);
                });
    }
    m_overlay = new Frame(this);
    m_overlay->raise();
}

void WidgetList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void WidgetList::_place(QHBoxLayout* layout, const Cells& cells) {
    for (int c = 0; c < m_cols.size(); ++c) {
        const Col& col = m_cols.at(c);
        // A missing or null cell still gets an empty slot, so the columns after it keep their
        // places.
        QWidget* cell = c < cells.size() ? cells.at(c) : nullptr;
        auto* slot = new QWidget;
        // Ignoring the content's width makes a flexible column depend on its stretch alone.
        // Otherwise a long text would widen its column in one row and break the alignment with the
        // header.
        slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* inner = new QHBoxLayout(slot);
        inner->setContentsMargins(0, 0, 0, 0);
        if (cell) {
            if (auto* l = qobject_cast<QLabel*>(cell)) {
                // Resolves the side by hand: right for an end column in a left-to-right window or
                // a start column in a right-to-left one, left in the other two cases.
                // AlignAbsolute stops Qt from mirroring the result a second time.
                const bool right = isRightToLeft() != col.end;
                l->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                                (right ? Qt::AlignRight : Qt::AlignLeft));
            }
            inner->addWidget(cell, 1,
                             Qt::AlignVCenter | (col.end ? Qt::AlignTrailing : Qt::AlignLeading));
        }
        if (col.width) {
            slot->setFixedWidth(*col.width);
            layout->addWidget(slot, 0);
        } else {
            // A flex of 0 is raised to 1, because a slot that ignores its content could otherwise
            // be left without width.
            layout->addWidget(slot, qMax(1, col.flex));
        }
    }
}

} // namespace before

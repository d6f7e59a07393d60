// DayGrid: painting the day, hover, the present-time line, dragging blocks in whole slots,
// the block menu and booking a free time.
#include "clinic/ui/agenda/day_grid.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/flows/patient_flows.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace agenda {

namespace {

constexpr int kHoverHeight = 40;
constexpr int kPresentDot = 9;
constexpr int kStripe = 4;
constexpr int kBlockRadius = theme::px(theme::Radius::Chip);
constexpr int kHandleWidth = 22;
constexpr int kHandleHeight = 3;
constexpr int kShadowOffset = 6;
constexpr int kShadowBlur = 16;

// Takes minutes since midnight and wraps the hour, so a time past midnight still reads as a clock:
// 1470 gives 24 % 24 and 30, "00:30".
QString hhmm(int minute) {
    return QStringLiteral("%1:%2")
        .arg((minute / 60) % 24, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString field(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

struct BlockLook {
    QColor ground, stripe, text;
};

// Any status not named here, "booked" included, gets the last look. The room's look is the only
// one with white text on a strong ground, so _paintBlock gives its second line a light colour too.
BlockLook lookOf(const QString& status) {
    if (status == QLatin1String("arrived"))
        return {theme::warningGround, theme::arrivedStripe, theme::ink};
    if (status == QLatin1String("in_room")) return {theme::brand, theme::ink, theme::white};
    if (status == QLatin1String("done")) return {theme::doneGround, theme::success, theme::muted};
    if (status == QLatin1String("no_show")) return {theme::soft, theme::faint, theme::muted};
    return {theme::soft, theme::ink, theme::ink};
}

// Blocks with these statuses cannot be moved or resized: mouseMoveEvent starts no drag on them and
// _paintBlock draws no handle. A click still opens their menu.
bool fixedStatus(const QString& status) {
    return status == QLatin1String("done") || status == QLatin1String("in_room");
}

int minuteOf(const QDateTime& t) {
    return t.time().hour() * 60 + t.time().minute();
}

} // namespace

// The scrolling content: time column, separator and drawing area.
class DayCanvas final : public QWidget {
public:
    // The layout is kept by reference and read at each paint and mouse event, so its owner must
    // keep it alive as long as the canvas.
    DayCanvas(Clinic& clinic, QDate day, DayLayout& layout, QWidget* parent)
        : QWidget(parent), m_clinic(clinic), m_day(day), m_layout(layout) {
        setObjectName(QStringLiteral("dayCanvas"));
        // Without tracking, Qt sends moves only while a button is down, and neither the hover mark
        // nor the cursor would follow the pointer.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer clears the background, so paintEvent has to cover its whole clip itself; it
        // fills it white first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumHeight(m_layout.contentHeight());
    }

    // In a right-to-left layout the time column sits at the right and the drawing area starts at x
    // 0. The width never goes below zero, however narrow the widget.
    [[nodiscard]] QRect area() const {
        const int w = std::max(0, width() - kTimeColumn - kSeparator);
        return rtl() ? QRect(0, 0, w, height()) : QRect(kTimeColumn + kSeparator, 0, w, height());
    }
    // The dragged block is placed by the drag's start and length, the others by the layout's.
    // Painting, hit tests and DayGrid::blockArea therefore agree during a drag while the layout
    // itself stays untouched. The shift at the end turns area coordinates into canvas coordinates.
    [[nodiscard]] QRectF rectOf(const Block& b) const {
        const bool dragged = m_drag && m_drag->id == b.id();
        const QRectF r =
            blockRect(m_layout, b, area().width(), rtl(), dragged ? m_drag->start : b.start,
                      dragged ? m_drag->length : b.length);
        return r.translated(area().x(), 0);
    }
    [[nodiscard]] QSize sizeHint() const override { return {600, m_layout.contentHeight()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Holds the times at the start of the drag beside the current ones: each move is worked out
    // from the initial pair, and the drop compares both to see whether anything changed.
    struct Drag {
        QString id;
        bool resize = false;
        int initialStart = 0, initialLength = 0;
        int start = 0, length = 0;
        double offset = 0;
    };
    // Where the left button went down and what was there. It lives until the release and decides
    // there between a menu and a booking; a drag can begin only while it is set.
    struct Press {
        QPointF at;
        int block = -1; // index into the layout's blocks, or -1 on a free time
        bool strip = false;
    };

    [[nodiscard]] bool rtl() const { return layoutDirection() == Qt::RightToLeft; }
    // The block under `p` (the topmost drawn) and whether `p` is on its resizing strip.
    [[nodiscard]] std::pair<int, bool> _hit(const QPointF& p) const;
    void _paintBlock(QPainter& p, const Block& b) const;
    void _setHover(std::optional<int> row);
    void _endDrag();
    void _book(int row);
    void _menu(const Block& b, const QPoint& at);

    Clinic& m_clinic;
    QDate m_day;
    DayLayout& m_layout;
    // The marked row, shared by the mouse and the arrow keys.
    std::optional<int> m_hover;
    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
};

// Goes backwards because paintEvent draws the list forwards, so where blocks overlap the later one
// lies on top and must win.
std::pair<int, bool> DayCanvas::_hit(const QPointF& p) const {
    for (int i = int(m_layout.blocks.size()) - 1; i >= 0; --i) {
        const QRectF r = rectOf(m_layout.blocks.at(i));
        if (r.contains(p)) return {i, p.y() >= r.bottom() - kResizeStrip};
    }
    return {-1, false};
}

// Paints from the bottom up: rows, separator, hover mark, present-time line, blocks, and the
// dragged block last so that it covers the others.
void DayCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect clip = event->rect();
    p.fillRect(clip, theme::white);
    const QRect a = area();
    // Read once, so that the shading of past rows, the hover mark and the present-time line agree
    // within one paint.
    const QDateTime now = QDateTime::currentDateTime();
    const int rows = m_layout.rows();
    const int timeX = rtl() ? width() - kTimeColumn : 0;
    const int sepX = rtl() ? width() - kTimeColumn - kSeparator : kTimeColumn;
    const QFont hourFont = theme::font(theme::Type::Caption, theme::Weight::Bold);
    const QFont minuteFont = theme::font(theme::Type::Caption, theme::Weight::Medium);

    // Limits the loop to the rows that touch the clip. With no rows, last is -1 and the loop does
    // not run.
    const int first = std::max(0, clip.top() / kRowHeight);
    const int last = std::min(rows - 1, clip.bottom() / kRowHeight);
    for (int r = first; r <= last; ++r) {
        const int minute = m_layout.rowStart(r);
        const int y = r * kRowHeight;
        const QRect cell(a.x(), y, a.width(), kRowHeight);
        p.fillRect(cell, isPast(m_day, minute, now) ? theme::tinted : theme::white);
        // The stronger line goes under the row that ends on a full hour: with 15-minute slots the
        // row at 585 (09:45) ends at 600, and 600 % 60 is 0.
        const bool hourEnd = (minute + m_layout.slot) % 60 == 0;
        p.fillRect(QRect(a.x(), y + kRowHeight - 1, a.width(), 1),
                   hourEnd ? theme::line : theme::soft);
        const bool onHour = minute % 60 == 0;
        p.setFont(onHour ? hourFont : minuteFont);
        p.setPen(onHour ? theme::ink : theme::faint);
        p.drawText(QRect(timeX, y + 4, kTimeColumn, kRowHeight - 4),
                   Qt::AlignHCenter | Qt::AlignTop, hhmm(minute));
    }
    p.fillRect(QRect(sepX, clip.top(), kSeparator, clip.height()), theme::line);

    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover && !m_drag && !isPast(m_day, m_layout.rowStart(*m_hover), now)) {
        const QRectF box(a.x() + 4, *m_hover * kRowHeight + 2, a.width() - 8, kHoverHeight);
        p.setPen(QPen(theme::hoverEdge, 1));
        p.setBrush(theme::soft);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the stroke on whole
        // pixels and keeps it sharp.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), theme::px(theme::Radius::Button),
                          theme::px(theme::Radius::Button));
        p.setPen(theme::brand);
        p.setFont(theme::font(theme::Type::Label, theme::Weight::Bold));
        const QString label = QStringLiteral("+ ") + hhmm(m_layout.rowStart(*m_hover));
        QTextOption o(Qt::AlignVCenter | (rtl() ? Qt::AlignRight : Qt::AlignLeft));
        // Keeps the plus sign before the time in a right-to-left layout, where only the alignment
        // changes sides.
        o.setTextDirection(Qt::LeftToRight);
        p.drawText(box.adjusted(12, 0, -12, 0), label, o);
    }

    if (m_day == now.date()) {
        const int minute = minuteOf(now);
        // Both ends count, so the line still shows at the very minute the range closes.
        if (minute >= m_layout.rangeStart && minute <= m_layout.rangeEnd) {
            // One pixel up centres the two-pixel bar on the minute.
            const double y = m_layout.yOf(minute) - 1;
            p.setPen(Qt::NoPen);
            p.setBrush(theme::alert);
            p.drawRect(QRectF(a.x(), y, a.width(), 2));
            // QRect::right() is one less than the true edge, hence the + 1 before the dot's width
            // is taken off.
            const double dotX = rtl() ? a.right() + 1 - kPresentDot : a.x();
            p.drawEllipse(QRectF(dotX, y + 1 - kPresentDot / 2.0, kPresentDot, kPresentDot));
        }
    }

    // Set aside in the loop and painted after it. The pointer aims into the layout's list, which
    // must not change during the paint.
    const Block* dragged = nullptr;
    for (const Block& b : m_layout.blocks) {
        if (m_drag && m_drag->id == b.id()) {
            dragged = &b;
            continue;
        }
        if (rectOf(b).intersects(clip)) _paintBlock(p, b);
    }
    if (dragged) {
        // The lifted block: a soft shadow below it, then the block.
        const QRectF r = rectOf(*dragged).translated(0, kShadowOffset);
        p.setPen(Qt::NoPen);
        constexpr int layers = 8;
        // Stacks eight faint rounded boxes that grow by 8, 7, down to 1 pixel (16 / 2 * i / 8).
        // Each has an alpha of 8, from 255 * 0.28 / 8 cut to a whole number; they add up towards
        // the middle, which gives the soft edge.
        for (int i = layers; i >= 1; --i) {
            const double grow = kShadowBlur / 2.0 * i / layers;
            p.setBrush(theme::alpha(theme::ink, int(255 * 0.28 / layers)));
            p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), kBlockRadius + grow,
                              kBlockRadius + grow);
        }
        _paintBlock(p, *dragged);
    }
}

// Takes start and length from the drag when this block is being dragged, so the time and the
// duration written on it change along with the pointer.
void DayCanvas::_paintBlock(QPainter& p, const Block& b) const {
    const QRectF r = rectOf(b);
    const QString status = field(b.row, "status");
    const BlockLook look = lookOf(status);
    const bool dragged = m_drag && m_drag->id == b.id();
    const int start = dragged ? m_drag->start : b.start;
    const int length = dragged ? m_drag->length : b.length;

    QPainterPath shape;
    shape.addRoundedRect(r, kBlockRadius, kBlockRadius);
    p.save();
    // Cuts the square ground and stripe to the rounded corners. The restore at the end lifts the
    // clip again, otherwise the next block would be cut to this one's shape.
    p.setClipPath(shape);
    p.fillRect(r, look.ground);
    const QRectF stripe = rtl() ? QRectF(r.right() - kStripe, r.top(), kStripe, r.height())
                                : QRectF(r.left(), r.top(), kStripe, r.height());
    p.fillRect(stripe, look.stripe);

    // Leaves 8 pixels beside the text and adds the stripe's width on the side where the stripe is:
    // the right one in a right-to-left layout.
    const QRectF body = r.adjusted(rtl() ? 8 : kStripe + 8, 3, rtl() ? -(kStripe + 8) : -8, -3);
    // AlignAbsolute stops Qt from swapping left and right for right-to-left text, since the side
    // has already been chosen here.
    const Qt::Alignment side = (rtl() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const QFont timeFont = theme::font(theme::Type::Label, theme::Weight::Heavy);
    const QFont nameFont = theme::font(theme::Type::Label, theme::Weight::Bold);
    // The two trailing spaces are measured but not drawn; they make the gap between the time and
    // the name.
    const QString time = hhmm(start) + QStringLiteral("  ");
    const double lineHeight = QFontMetricsF(nameFont).height();
    const QRectF firstLine(body.left(), body.top(), body.width(), lineHeight);
    const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    p.setPen(look.text);
    p.setFont(timeFont);
    QTextOption ltr(side | Qt::AlignVCenter);
    ltr.setTextDirection(Qt::LeftToRight);
    ltr.setWrapMode(QTextOption::NoWrap);
    p.drawText(firstLine, hhmm(start), ltr);
    const QRectF nameRect =
        rtl() ? firstLine.adjusted(0, 0, -timeWidth, 0) : firstLine.adjusted(timeWidth, 0, 0, 0);
    p.setFont(nameFont);
    // Overlapping blocks can be so narrow that the time alone fills the line and the name's width
    // turns negative, so it is held at zero.
    const QString name = QFontMetricsF(nameFont).elidedText(field(b.row, "patient"), Qt::ElideRight,
                                                            std::max(0.0, nameRect.width()));
    QTextOption own(side | Qt::AlignVCenter);
    own.setWrapMode(QTextOption::NoWrap);
    own.setTextDirection(rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(nameRect, name, own);

    // Lower blocks have room for the time and the name only.
    if (r.height() >= kSecondLineFrom) {
        QStringList parts;
        if (field(b.row, "source") == QLatin1String("online")) parts << QStringLiteral("أونلاين");
        if (const QString service = field(b.row, "service"); !service.isEmpty()) parts << service;
        parts << appts::statusLabel(status);
        parts << QString::number(length) + QStringLiteral(" د");
        const QFont small = theme::font(theme::Type::Caption, theme::Weight::Medium);
        p.setFont(small);
        p.setPen(status == QLatin1String("in_room") ? theme::alpha(theme::white, int(255 * 0.7))
                                                    : theme::muted);
        const QRectF second(body.left(), firstLine.bottom() + 1, body.width(),
                            QFontMetricsF(small).height());
        p.drawText(second,
                   QFontMetricsF(small).elidedText(parts.join(QStringLiteral(" · ")),
                                                   Qt::ElideRight, body.width()),
                   own);
    }
    // The handle shows where the block can be pulled longer, so fixed blocks have none.
    if (!fixedStatus(status)) {
        const QRectF handle(r.center().x() - kHandleWidth / 2.0, r.bottom() - kHandleHeight - 3,
                            kHandleWidth, kHandleHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::alpha(look.stripe, int(255 * 0.55)));
        p.drawRoundedRect(handle, 1.5, 1.5);
    }
    p.restore();
}

// Repaints just the row that loses the mark and the one that gains it, and nothing while the
// pointer stays within one row. The huge width needs no exact value because Qt clips it to the
// widget; an empty rectangle updates nothing.
void DayCanvas::_setHover(std::optional<int> row) {
    if (row == m_hover) return;
    const auto strip = [](std::optional<int> r) {
        return r ? QRect(0, *r * kRowHeight, 100000, kRowHeight) : QRect();
    };
    update(strip(m_hover));
    m_hover = row;
    update(strip(m_hover));
}

// Runs in three stages: a press that has moved far enough may become a drag, a running drag
// follows the pointer, and without a press the cursor and the hover mark are updated.
void DayCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // Below the system's drag distance the press stays a click, so a slightly shaky hand still
    // gets the menu on release.
    if (m_press && !m_drag && m_press->block >= 0 &&
        (pos - m_press->at).manhattanLength() >= QApplication::startDragDistance()) {
        const Block& b = m_layout.blocks.at(m_press->block);
        if (!fixedStatus(field(b.row, "status"))) {
            // Whether this is a resize was settled at the press, so moving off the strip
            // afterwards does not change it.
            m_drag = Drag{b.id(), m_press->strip, b.start, b.length, b.start, b.length, 0};
            _setHover(std::nullopt);
            setCursor(m_drag->resize ? Qt::SizeVerCursor : Qt::ClosedHandCursor);
        }
    }
    if (m_drag) {
        // Measured from the press point and applied to the initial values, not to those of the
        // previous move, so rounding to slots does not add up over a long drag.
        m_drag->offset = pos.y() - m_press->at.y();
        const int change = dragMinutes(m_drag->offset, m_layout.slot);
        // A resize keeps the start and changes the length; a move keeps the length and changes the
        // start.
        if (m_drag->resize)
            m_drag->length = resizedLength(m_drag->initialLength, change, m_layout.slot);
        else
            m_drag->start = movedStart(m_drag->initialStart, m_drag->initialLength, change);
        update();
        return;
    }
    // A press that has not become a drag, such as one on a free time or a fixed block, leaves the
    // mark and the cursor as they are until release.
    if (m_press) return;
    const auto [block, strip] = _hit(pos);
    if (block >= 0) {
        const bool fixed = fixedStatus(field(m_layout.blocks.at(block).row, "status"));
        setCursor(fixed ? Qt::PointingHandCursor
                        : (strip ? Qt::SizeVerCursor : Qt::OpenHandCursor));
    } else {
        unsetCursor();
    }
    // The scroll area can stretch the canvas below the last row, where there is no time to mark.
    const bool inArea = area().contains(pos.toPoint()) && pos.y() < m_layout.rows() * kRowHeight;
    _setHover(inArea ? std::optional<int>(m_layout.rowAt(pos.y())) : std::nullopt);
}

void DayCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_drag) _setHover(std::nullopt);
}

// From the keyboard: up and down move the marked time, Enter books it.
void DayCanvas::keyPressEvent(QKeyEvent* event) {
    const int rows = m_layout.rows();
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && rows > 0 && !m_drag) {
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        // With no mark yet, Down starts from -1 and lands on row 0, while Up starts from rows and
        // lands on the last one. At either end the clamp holds the mark in place; it needs at
        // least one row, which the test above makes sure of.
        const int row = std::clamp(m_hover.value_or(step > 0 ? -1 : rows) + step, 0, rows - 1);
        _setHover(row);
        // The canvas's parent is the scroll area's viewport, so the scroll area is one step
        // further up. The margin of one row height keeps some of the neighbouring rows in view.
        if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget()->parentWidget()))
            scroll->ensureVisible(0, row * kRowHeight + kRowHeight / 2, 0, kRowHeight);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_hover) {
        _book(*m_hover);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DayCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto [block, strip] = _hit(event->position());
    // Keeps the index, not the block, so the layout's list must stay the same until the button is
    // released.
    m_press = Press{event->position(), block, strip};
}

void DayCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press) return;
    // Copied and cleared first, so that whichever branch follows, later moves count as plain
    // hovering again.
    const Press press = *m_press;
    m_press.reset();
    if (m_drag) {
        _endDrag();
        return;
    }
    // Uses the block under the press, wherever the button was let go.
    if (press.block >= 0) {
        _menu(m_layout.blocks.at(press.block), event->position().toPoint());
        return;
    }
    // A free time also counts from the press: pressing at 09:00 and letting go lower down on the
    // grid still books 09:00.
    const QPoint at = press.at.toPoint();
    if (area().contains(at) && at.y() < m_layout.rows() * kRowHeight) _book(m_layout.rowAt(at.y()));
}

// Saves the drop through Clinic::reschedule and reports the outcome in a toast. A block dropped at
// its old time and length is not saved at all.
void DayCanvas::_endDrag() {
    const Drag drag = *m_drag;
    unsetCursor();
    if (drag.start == drag.initialStart && drag.length == drag.initialLength) {
        m_drag.reset();
        update();
        return;
    }
    QString name;
    for (const Block& b : m_layout.blocks)
        if (b.id() == drag.id) name = field(b.row, "patient");
    const QDateTime start(m_day, QTime(0, 0));
    // The block stays where it was dropped while the save runs; the today screen's reload
    // then draws the saved rows.
    Clinic::Moved moved;
    try {
        // The start is midnight of the shown day plus the minutes: 570 becomes 34200 seconds,
        // 09:30.
        moved = m_clinic.reschedule(drag.id, start.addSecs(qint64(drag.start) * 60), drag.length);
    } catch (const std::exception& e) {
        // An exception becomes an error text like the one reschedule can return, so both kinds of
        // failure share the path below.
        moved.error = kit::failureText(e);
    }
    // From here on rectOf uses the layout's own values again, so after a failure the block is back
    // where it was.
    m_drag.reset();
    update();
    if (moved.error) {
        kit::toast(this, *moved.error, true);
        return;
    }
    // A clash is not an error here: the toast reports the new time and adds what the appointment
    // overlaps with.
    const QString ending =
        moved.clash ? QStringLiteral(" — يتداخل مع ") + *moved.clash + QStringLiteral(".")
                    : QStringLiteral(".");
    if (drag.resize)
        kit::toast(this, QStringLiteral("موعد ") + name + QStringLiteral(" صار ") +
                             QString::number(drag.length) + QStringLiteral(" دقيقة") + ending);
    else
        kit::toast(this, QStringLiteral("نُقل موعد ") + name + QStringLiteral(" إلى ") +
                             hhmm(drag.start) + ending);
}

// Both a click on a free time and the Enter key end up here, so the check for past times stands in
// one place.
void DayCanvas::_book(int row) {
    const int minute = m_layout.rowStart(row);
    if (isPast(m_day, minute, QDateTime::currentDateTime())) {
        kit::toast(this, QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً."), true);
        return;
    }
    // The hour is wrapped because QTime accepts 0 to 23 only.
    bookDialog(this, m_clinic, QTime(minute / 60 % 24, minute % 60), m_day, std::nullopt);
}

// The menu stays open after this method has returned, so its actions work on copies of the row,
// the status and the day and not on the block. The clinic is captured by reference and must
// outlive the menu.
void DayCanvas::_menu(const Block& b, const QPoint& at) {
    const Row row = b.row;
    const QString status = field(row, "status");
    Clinic& clinic = m_clinic;
    const QDate day = m_day;
    // Turns null when the canvas is destroyed, which the actions test before they ask for its
    // window.
    QPointer<DayCanvas> self(this);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("blockMenu"));
    // Each click builds a new menu; without this, closed ones would pile up as children of the
    // canvas.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu, this](const QString& text, std::function<void()> action) {
        // Passing the canvas as context drops the connection when the canvas goes.
        menu->addAction(text, this, std::move(action));
    };
    // The status actions are the status table's for the grid; the first group (arrival and
    // the doctor's door) comes before the bill, the others after the reminder.
    const QList<Appt::Action> offered = clinic.offered(Appt::Place::gridMenu, status);
    // Captures locals by reference, which is fine because it is called only within this method;
    // the action it adds captures its own copies.
    const auto addAction = [&](Appt::Action a) {
        add(Appt::actionText(a, status), [self, &clinic, row, a] {
            appts::act(self ? self->window() : nullptr, clinic, a, row);
        });
    };
    // Splits the offered actions in two. Both loops below run through the same list, so within
    // each group the offered order is kept.
    const auto early = [](Appt::Action a) {
        return a == Appt::Action::arrive || a == Appt::Action::startVisit ||
               a == Appt::Action::sendIn;
    };
    add(QStringLiteral("ملف المريض"),
        [self, &clinic, row] { clinicui::openPatient(self, clinic, field(row, "patient_id")); });
    for (const Appt::Action a : offered)
        if (early(a)) addAction(a);
    add(QStringLiteral("فاتورة"), [self, &clinic, row] {
        if (self) appts::chargeAppointment(self->window(), clinic, row);
    });
    // A reminder makes sense only before the patient has come and needs a phone number to go to.
    if (status == QLatin1String("booked") && !field(row, "phone").isEmpty())
        add(QStringLiteral("تذكير على واتساب"),
            [&clinic, row, day] { appts::remindAppointment(clinic, row, day); });
    for (const Appt::Action a : offered)
        if (!early(a)) addAction(a);
    // popup returns at once, unlike exec, and wants screen coordinates, while the point is in the
    // canvas's own.
    menu->popup(mapToGlobal(at));
}

} // namespace agenda

// Lays out the rows once in the initialiser; the canvas made below refers to that same layout, and
// the count in the strip is read from it.
DayGrid::DayGrid(Clinic& clinic, QDate day, Rows rows, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_day(day),
      m_layout(agenda::layoutDay(rows, clinic.hours(), clinic.slotMinutes())) {
    setObjectName(QStringLiteral("dayGrid"));
    auto* card = new kit::Card(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(card);
    auto* col = kit::vbox(card, theme::Space::None, kit::Insets::all(theme::Space::Hair));

    auto* strip = new kit::Card(card, theme::Radius::None);
    strip->setGround(theme::tinted);
    strip->setBorder(Qt::transparent, 0);
    auto* line =
        kit::hbox(strip, theme::Space::S, kit::Insets::sides(theme::Space::L, theme::Space::Snug));
    line->addWidget(new kit::IconLabel(QStringLiteral("touch_app"), theme::muted, 18));
    auto* hint = kit::label(
        QStringLiteral("اضغط على أي وقت فارغ لحجزه. اسحب الموعد لنقله، واسحب حافته السفلية "
                       "لتطويله أو تقصيره."),
        theme::font(theme::Type::Label), theme::muted);
    // Ignoring the text's width lets the hint shrink, so a long sentence does not force a minimum
    // width on the grid.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(hint, 1);
    auto* count = kit::label(QString::number(m_layout.blocks.size()) + QStringLiteral(" موعد"),
                             theme::font(theme::Type::Label, theme::Weight::Semibold), theme::ink);
    count->setObjectName(QStringLiteral("gridCount"));
    line->addWidget(count);
    col->addWidget(strip);
    col->addWidget(kit::divider());

    m_scroll = new QScrollArea(card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Stretches the canvas to the viewport's width; its minimum height, the content height, is
    // what makes it scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width of the blocks steady.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_canvas = new agenda::DayCanvas(clinic, day, m_layout, m_scroll);
    // Moves the canvas under the viewport, which keyPressEvent relies on when it climbs two
    // parents.
    m_scroll->setWidget(m_canvas);
    col->addWidget(m_scroll, 1);
}

QWidget* DayGrid::canvas() const {
    return m_canvas;
}

// The rectangle is in canvas coordinates and follows a running drag; an unknown id gives nothing.
std::optional<QRectF> DayGrid::blockArea(const QString& id) const {
    for (const agenda::Block& b : m_layout.blocks)
        if (b.id() == id) return m_canvas->rectOf(b);
    return std::nullopt;
}

// Puts the first scroll off to the next turn of the event loop.
void DayGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scroll range is known once the frame is laid out.
    if (!m_scrolled) QTimer::singleShot(0, this, [this] { _firstScroll(); });
}

void DayGrid::_firstScroll() {
    // Checked again because a second show before the timer fires can queue another call; the
    // user's own scrolling must not be undone by it.
    if (m_scrolled) return;
    m_scrolled = true;
    const int target = agenda::firstScrollMinute(m_layout, m_day, QDateTime::currentDateTime());
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Minutes from the top of the range times the scale: a target of 600 in a range from 540
    // scrolls down by 60 minutes' worth of pixels, and no further than the bar's end.
    const double offset = (target - m_layout.rangeStart) * m_layout.pixelsPerMinute();
    bar->setValue(std::clamp(int(std::lround(offset)), 0, bar->maximum()));
}

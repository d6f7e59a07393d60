// EntryList painting, pointer and keys.
#include "desk/ui/kit/entry_list.h"

#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextOption>

namespace kit {

namespace {

constexpr int kSide = theme::px(theme::Space::L); // space at each side of a row
constexpr int kGap = theme::px(theme::Space::M);  // between the glyph, the texts and the amount
constexpr int kGlyph = 20;                        // glyph size
constexpr int kBadge = 36;                        // badge disc diameter
constexpr int kChevron = 18;                      // chevron glyph size
constexpr int kOneLine = 48;                      // row height with one line of text
constexpr int kTwoLines = 58;                     // with a second line
constexpr int kWithBadge = 60;                    // with a badge or a picture
constexpr int kPicture = 40;                      // picture square
constexpr int kAction = 20;                       // end action glyph size
// This is the total for both sides: the text is centred, which leaves 6 px at each.
constexpr int kTagPad = 12;                       // room either side of a tag's text
// Also a total, 12 px at each side.
constexpr int kButtonPad = 24;                    // room either side of a button's text
constexpr int kButtonHeight = 28;                 // an end button's height

struct Fonts {
    QFont title = theme::font(theme::Type::Body, theme::Weight::Medium);
    QFont sub = theme::font(theme::Type::Caption);
    QFont amount = theme::font(theme::Type::Body, theme::Weight::Semibold);
    QFont amountSub = theme::font(theme::Type::Caption, theme::Weight::Medium);
    QFont badge = theme::font(theme::Type::Label, theme::Weight::Bold);
    QFont tag = theme::font(theme::Type::Micro, theme::Weight::Medium);
    QFont strong = theme::font(theme::Type::Body, theme::Weight::Bold);
    QFont button = theme::font(theme::Type::Label, theme::Weight::Medium);
};

const Fonts& fonts() {
    // Built on first use, not at load time before the application object exists, then shared by
    // all lists for the life of the process.
    static const Fonts f;
    return f;
}

// A badge or picture decides the height alone, even with a second line. Otherwise a second line at
// either end is enough: a row with only amountSub is 58 px, one with just an icon and title 48.
int heightOf(const Entry& e) {
    if (!e.badge.isEmpty() || !e.picture.isNull()) return kWithBadge;
    return e.sub.isEmpty() && e.amountSub.isEmpty() ? kOneLine : kTwoLines;
}

// One line in its own direction, standing at the start edge of `box` (or its end edge when
// `atEnd`), cut with an ellipsis.
void line(QPainter& p, const QRect& box, const QString& text, const QFont& font,
          const QColor& color, bool rtl, bool atEnd) {
    // Narrow rows can leave a box with no width or a negative one; nothing is drawn then.
    if (text.isEmpty() || box.width() <= 0) return;
    const QFontMetrics fm(font);
    const QString shown = kit::isolate(text);
    // Right in a right-to-left list at the start edge, or in a left-to-right list at the end edge.
    // AlignAbsolute below keeps Qt from mirroring this again for text of the other direction.
    const bool right = rtl != atEnd;
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute |
                       (right ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(kit::dirOf(text));
    option.setWrapMode(QTextOption::NoWrap);
    p.setFont(font);
    p.setPen(color);
    const QString cut = fm.horizontalAdvance(shown) <= box.width()
                            ? shown
                            : fm.elidedText(shown, Qt::ElideRight, box.width());
    p.drawText(QRectF(box), cut, option);
}

} // namespace

EntryList::EntryList(QList<Entry> entries, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)) {
    setObjectName(QStringLiteral("entryList"));
    // Without tracking, move events arrive only while a button is held and hover would not work.
    setMouseTracking(true);
    // Running sum of the heights: rows of 48, 58 and 60 px give tops 0, 48, 106 and a final 166.
    // An empty list still gets the single entry 0, so last() is valid.
    int top = 0;
    bool tappable = false;
    for (const Entry& e : m_entries) {
        m_tops << top;
        top += heightOf(e);
        tappable = tappable || e.tappable;
    }
    m_tops << top;
    // A list with nothing to activate is skipped by Tab.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(top);
}

QRect EntryList::rowRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return QRect(0, m_tops.at(index), width(), m_tops.at(index + 1) - m_tops.at(index));
}

// Each band includes its top and excludes the next row's top, so with a first row of 48 px, y = 48
// is row 1. Callers must check for -1 before indexing m_entries.
int EntryList::rowAt(const QPoint& at) const {
    if (at.x() < 0 || at.x() >= width()) return -1;
    for (int k = 0; k < count(); ++k)
        if (at.y() >= m_tops.at(k) && at.y() < m_tops.at(k + 1)) return k;
    return -1;
}

// -1 clears the current row; other indexes out of range are ignored. The row need not be tappable,
// which is why keyPressEvent() checks that again before activating.
void EntryList::setCurrentRow(int index) {
    if (index < -1 || index >= count()) return;
    m_current = index;
    if (index >= 0)
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                const QRect r = rowRect(index);
                const QPoint centre = mapTo(area->widget(), r.center());
                // The margin is half the row plus 4 px around its centre: for a 58 px row, 33 px
                // above and below, so the whole row comes into view. Only the nearest enclosing
                // scroll area is moved.
                area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 4);
                break;
            }
    update();
}

QSize EntryList::sizeHint() const {
    return {320, m_tops.last()};
}

QSize EntryList::minimumSizeHint() const {
    return {160, m_tops.last()};
}

void EntryList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool rtl = isRightToLeft();
    const int w = width();
    // x of a box `bw` wide that stands `from` pixels from the start edge.
    const auto at = [rtl, w](int from, int bw) { return rtl ? w - from - bw : from; };
    const Fonts& f = fonts();
    for (int k = 0; k < count(); ++k) {
        const QRect band = rowRect(k);
        // Rows outside the exposed area cost only this test, which keeps long lists cheap to
        // scroll.
        if (!band.intersects(event->rect())) continue;
        const Entry& e = m_entries.at(k);
        // The current row is tinted only while the list has focus, so both focus events must
        // repaint. The last pixel row of the band is left to the separator.
        if (e.tappable && (k == m_hover || (hasFocus() && k == m_current)))
            p.fillRect(band.adjusted(0, 0, 0, -1), theme::tinted);
        if (k < count() - 1) p.fillRect(QRect(0, band.bottom(), w, 1), theme::line);
        // Middle of the band without its separator pixel: 29 px below the top in a 60 px row.
        const int mid = band.top() + (band.height() - 1) / 2;

        // Space used up so far from the start edge. Only one of picture, badge and icon is drawn,
        // in that order of preference.
        int start = kSide;
        if (!e.picture.isNull()) {
            const QRect square(at(start, kPicture), mid - kPicture / 2, kPicture, kPicture);
            // Works in logical pixels, so a 160 x 80 pixmap with device ratio 2 counts as 80 x 40
            // and is scaled to 40 x 20, centred in the square. The source rectangle in
            // drawPixmap() stays in device pixels.
            const QSizeF size = e.picture.deviceIndependentSize().scaled(QSizeF(square.size()),
                                                                         Qt::KeepAspectRatio);
            const QRectF fitted(square.x() + (square.width() - size.width()) / 2,
                                square.y() + (square.height() - size.height()) / 2, size.width(),
                                size.height());
            p.drawPixmap(fitted, e.picture, QRectF(e.picture.rect()));
            start += kPicture + kGap;
        } else if (!e.badge.isEmpty()) {
            const QRect disc(at(start, kBadge), mid - kBadge / 2, kBadge, kBadge);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::soft);
            p.drawEllipse(disc);
            p.setFont(f.badge);
            p.setPen(theme::ink);
            p.drawText(disc, Qt::AlignCenter, e.badge);
            start += kBadge + kGap;
        } else if (!e.icon.isEmpty()) {
            kit::paintIcon(p, QRectF(at(start, kGlyph), mid - kGlyph / 2, kGlyph, kGlyph), e.icon,
                           e.iconColor, kGlyph);
            start += kGlyph + kGap;
        }

        // Space used up from the end edge. The items below stack inwards in code order: button,
        // action, chevron, amount. Reordering the blocks moves them on screen.
        int end = kSide;
        // Only painted: a click on it is handled as a click anywhere on the row.
        if (!e.button.isEmpty()) {
            const int bw = QFontMetrics(f.button).horizontalAdvance(e.button) + kButtonPad;
            // The half-pixel shift puts the 1 px outline on whole pixels, so antialiasing does not
            // blur it.
            const QRectF box(at(w - end - bw, bw) + 0.5, mid - kButtonHeight / 2 + 0.5, bw - 1,
                             kButtonHeight - 1);
            p.setPen(QPen(theme::border, 1));
            p.setBrush(theme::white);
            p.drawRoundedRect(box, theme::px(theme::Radius::Button),
                              theme::px(theme::Radius::Button));
            p.setFont(f.button);
            p.setPen(theme::ink);
            p.drawText(box, Qt::AlignCenter, e.button);
            end += bw + kGap;
        }
        if (!e.action.isEmpty()) {
            kit::paintIcon(
                p, QRectF(at(w - end - kAction, kAction), mid - kAction / 2, kAction, kAction),
                e.action, theme::muted, kAction);
            end += kAction + kGap;
        }
        if (e.chevron) {
            kit::paintIcon(
                p, QRectF(at(w - end - kChevron, kChevron), mid - kChevron / 2, kChevron, kChevron),
                rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                theme::faint, kChevron);
            end += kChevron + kGap / 2;
        }
        if (!e.amount.isEmpty() || !e.amountSub.isEmpty()) {
            const int wide =
                qMax(QFontMetrics(f.amount).horizontalAdvance(kit::isolate(e.amount)),
                     QFontMetrics(f.amountSub).horizontalAdvance(kit::isolate(e.amountSub))) +
                2;
            // The amount leaves at least 60 px, gap included, for the title while there is room:
            // with w = 400, start = 60 and end = 20 it gets at most 260 px and is then cut with an
            // ellipsis.
            const int aw = qMin(wide, qMax(0, w - start - end - 60));
            const QRect box(at(w - end - aw, aw), band.top(), aw, band.height() - 1);
            if (e.amountSub.isEmpty()) {
                line(p, box, e.amount, f.amount, e.amountColor, rtl, true);
            } else {
                const int h1 = QFontMetrics(f.amount).height();
                const int h2 = QFontMetrics(f.amountSub).height();
                // Centres both lines and the 1 px between them as one block: heights 20 and 16
                // start 18 px above mid.
                const int y = mid - (h1 + h2 + 1) / 2;
                line(p, QRect(box.x(), y, aw, h1), e.amount, f.amount, e.amountColor, rtl, true);
                line(p, QRect(box.x(), y + h1 + 1, aw, h2), e.amountSub, f.amountSub,
                     e.amountSubColor, rtl, true);
            }
            end += aw + kGap;
        }

        const int tw = w - start - end;
        const int x = at(start, tw);
        // The tag stands right after the title, which gives up room for it.
        const int tagW =
            e.tag.isEmpty() ? 0 : QFontMetrics(f.tag).horizontalAdvance(e.tag) + kTagPad;
        // With a tag, the title takes only its own width so that the tag can follow it, and is cut
        // where the tag needs the room. If tw is 200, the tag 50 and half a gap 6, it gets at most
        // 144. Without a tag it has all of tw.
        const int titleW = tagW ? qMin(QFontMetrics(e.strong ? f.strong : f.title)
                                               .horizontalAdvance(kit::isolate(e.title)) +
                                           2,
                                       qMax(0, tw - tagW - kGap / 2))
                                : tw;
        const auto title = [&](int y, int h) {
            // Right to left, the title ends at the right edge of its space and the tag goes to its
            // left.
            const int tx = rtl ? x + tw - titleW : x;
            line(p, QRect(tx, y, titleW, h), e.title, e.strong ? f.strong : f.title, theme::ink,
                 rtl, false);
            if (!tagW) return;
            const int pillH = QFontMetrics(f.tag).height() + 2;
            const int left = rtl ? tx - kGap / 2 - tagW : tx + titleW + kGap / 2;
            const QRect pill(left, y + (h - pillH) / 2, tagW, pillH);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::soft);
            p.drawRoundedRect(pill, pillH / 2.0, pillH / 2.0);
            p.setFont(f.tag);
            p.setPen(theme::muted);
            p.drawText(pill, Qt::AlignCenter, e.tag);
        };
        if (e.sub.isEmpty()) {
            title(band.top(), band.height() - 1);
        } else {
            const int h1 = QFontMetrics(f.title).height();
            const int h2 = QFontMetrics(f.sub).height();
            const int y = mid - (h1 + h2 + 1) / 2;
            title(y, h1);
            // A default-built QColor is invalid, which is how an unset subColor is recognised.
            line(p, QRect(x, y + h1 + 1, tw, h2), e.sub, f.sub,
                 e.subColor.isValid() ? e.subColor : theme::faint, rtl, false);
        }
    }
}

void EntryList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Rows that are not tappable count as no hover, so they get neither tint nor hand cursor.
    _setHover(row >= 0 && m_entries.at(row).tappable ? row : -1);
    QWidget::mouseMoveEvent(event);
}

void EntryList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0 && m_entries.at(row).tappable) {
        m_current = row;
        // No member is touched after the signal, since a handler may close the panel and destroy
        // this list.
        Q_EMIT activated(row);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void EntryList::leaveEvent(QEvent* event) {
    // No move event follows once the pointer is outside, so the last row would otherwise stay
    // tinted.
    _setHover(-1);
    QWidget::leaveEvent(event);
}

void EntryList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(_step(m_current, 1));
        return;
    case Qt::Key_Up:
        setCurrentRow(_step(m_current, -1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no tappable current row the key goes on to the base class, and so can reach the
        // parent.
        if (m_current >= 0 && m_entries.at(m_current).tappable) {
            Q_EMIT activated(m_current);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void EntryList::focusInEvent(QFocusEvent* event) {
    // The first focus picks the first tappable row; later ones return to the row used last.
    if (m_current < 0) m_current = _step(-1, 1);
    update();
    QWidget::focusInEvent(event);
}

void EntryList::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void EntryList::_setHover(int index) {
    // Moves within one row stop here and cause no repaint.
    if (index == m_hover) return;
    m_hover = index;
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Skips rows that are not tappable and does not wrap. With rows 0 and 3 of 5 tappable, down from 0
// gives 3, and down from 3 stays at 3. Starting from -1, a step down begins at row 0.
int EntryList::_step(int from, int direction) const {
    for (int k = from + direction; k >= 0 && k < count(); k += direction)
        if (m_entries.at(k).tappable) return k;
    return from;
}

} // namespace kit

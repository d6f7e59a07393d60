// QueueKeys: the cards of the shown view read as columns, moving between them, finding a
// patient by what is typed, and carrying the keyboard's place over a rebuilt view.
#include "clinic/ui/today/queue_keys.h"

#include "clinic/ui/today/queue_card.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <climits>
#include <utility>

namespace today {

namespace {

// Typed letters build one search until the typing pauses this long.
constexpr int kTypedForMs = 1000;

QString text(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

// The cards of a view, column by column in reading order, each column top to bottom.
struct Grid {
    QList<QWidget*> columns;
    QList<QList<QueueCard*>> cards;

    // The column and place of `card` (or of the card of appointment `id`); -1 when absent.
    [[nodiscard]] std::pair<int, int> find(const QueueCard* card) const {
        for (int c = 0; c < cards.size(); ++c)
            if (const qsizetype i = cards.at(c).indexOf(card); i >= 0) return {c, int(i)};
        return {-1, -1};
    }
    [[nodiscard]] std::pair<int, int> find(const QString& id) const {
        for (int c = 0; c < cards.size(); ++c)
            for (int i = 0; i < cards.at(c).size(); ++i)
                if (cards.at(c).at(i)->apptId() == id) return {c, i};
        return {-1, -1};
    }
    // The card at `index` of `column`, clamped to the column's end; none for an empty one.
    [[nodiscard]] QueueCard* at(int column, int index) const {
        if (column < 0 || column >= cards.size() || cards.at(column).isEmpty()) return nullptr;
        const QList<QueueCard*>& col = cards.at(column);
        return col.at(std::clamp(index, 0, int(col.size()) - 1));
    }
    // Where the keyboard starts: the first booked patient still to come, else the first card.
    [[nodiscard]] QueueCard* first() const {
        for (const QList<QueueCard*>& col : cards)
            if (!col.isEmpty() && text(col.first()->row(), "status") == QLatin1String("booked"))
                return col.first();
        for (const QList<QueueCard*>& col : cards)
            if (!col.isEmpty()) return col.first();
        return nullptr;
    }
    // Every card, column `first` before the others, which follow in reading order.
    [[nodiscard]] QList<QueueCard*> all(int first = -1) const {
        QList<QueueCard*> out;
        if (first >= 0 && first < cards.size()) out << cards.at(first);
        for (int c = 0; c < cards.size(); ++c)
            if (c != first) out << cards.at(c);
        return out;
    }
};

Grid gridOf(QWidget* view) {
    Grid g;
    if (!view) return g;
    for (QWidget* column : view->findChildren<QWidget*>(QStringLiteral("queueColumn"))) {
        g.columns << column;
        g.cards << column->findChildren<QueueCard*>();
    }
    return g;
}

int centreX(const QWidget* w) {
    return w->mapToGlobal(w->rect().center()).x();
}
int centreY(const QWidget* w) {
    return w->mapToGlobal(w->rect().center()).y();
}

// The card of the nearest non-empty column drawn to the left (or right) of column `from`
// that stands nearest in height to `card`. On screen, whatever the layout direction.
QueueCard* beside(const Grid& g, int from, const QueueCard* card, bool left) {
    const int x = centreX(g.columns.at(from));
    int best = -1;
    int bestGap = INT_MAX;
    for (int c = 0; c < g.columns.size(); ++c) {
        if (c == from || g.cards.at(c).isEmpty()) continue;
        const int gap = left ? x - centreX(g.columns.at(c)) : centreX(g.columns.at(c)) - x;
        if (gap > 0 && gap < bestGap) {
            best = c;
            bestGap = gap;
        }
    }
    if (best < 0) return nullptr;
    const int y = centreY(card);
    QueueCard* nearest = nullptr;
    int nearestGap = INT_MAX;
    for (QueueCard* other : g.cards.at(best))
        if (const int gap = std::abs(centreY(other) - y); gap < nearestGap) {
            nearest = other;
            nearestGap = gap;
        }
    return nearest;
}

// The card that holds `w` (or is it), if any.
QueueCard* cardAround(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* card = qobject_cast<QueueCard*>(w)) return card;
    return nullptr;
}

// Moves the keyboard to `card`; true in any case, so that a key at a column's end is taken
// (and does not scroll the column) even when there is nowhere to go.
bool moveTo(QueueCard* card) {
    if (card) card->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace

QueueKeys::QueueKeys(QWidget* page, kit::Pill* echo) : QObject(page), m_page(page), m_echo(echo) {
    m_forget.setSingleShot(true);
    m_forget.setInterval(kTypedForMs);
    connect(&m_forget, &QTimer::timeout, this, [this] { _clearTyped(); });
    if (m_echo) m_echo->hide();
}

void QueueKeys::setLive(kit::LiveBase* live) {
    m_live = live;
}

QWidget* QueueKeys::_view() const {
    return m_live ? m_live->view() : nullptr;
}

bool QueueKeys::key(QueueCard* card, QKeyEvent* event) {
    const Grid g = gridOf(_view());
    const auto [column, index] = g.find(card);
    if (column < 0) return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        const QList<QueueCard*>& cards = g.cards.at(column);
        switch (event->key()) {
        case Qt::Key_Up:
            return moveTo(cards.value(index - 1));
        case Qt::Key_Down:
            return moveTo(cards.value(index + 1));
        case Qt::Key_Home:
            return moveTo(cards.first());
        case Qt::Key_End:
            return moveTo(cards.last());
        case Qt::Key_Left:
        case Qt::Key_Right:
            return moveTo(beside(g, column, card, event->key() == Qt::Key_Left));
        case Qt::Key_Backspace:
            if (m_typed.isEmpty()) return false;
            m_typed.chop(1);
            if (m_typed.isEmpty()) {
                _clearTyped();
            } else {
                m_forget.start();
                _find(card);
            }
            return true;
        case Qt::Key_Escape:
            if (m_typed.isEmpty()) return false;
            _clearTyped();
            return true;
        default:
            break;
        }
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString typed = event->text();
    if (typed.isEmpty() ||
        !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return false;
    _type(card, typed);
    return true;
}

void QueueKeys::_type(QueueCard* card, const QString& typed) {
    // A search looks first in the column it was started from: from the booked patients, where
    // the page puts the keyboard, "نور" finds the Nour who is arriving, not the one waiting.
    if (m_typed.isEmpty()) m_typedFrom = gridOf(_view()).find(card).first;
    m_typed += typed;
    m_forget.start();
    _find(card);
}

void QueueKeys::_find(QueueCard* card) {
    const QList<QueueCard*> cards = gridOf(_view()).all(m_typedFrom);
    const QString wanted = util::searchKey(m_typed);
    QueueCard* hit = nullptr;
    bool number = false;
    const qint64 fileNo = wanted.toLongLong(&number);
    if (number) {
        // Digits name a file number, never a part of one.
        for (QueueCard* c : cards)
            if (fileNo > 0 && util::i(c->row().value(QStringLiteral("file_no"))) == fileNo) {
                hit = c;
                break;
            }
    } else {
        // A name that starts with the text comes before one that merely holds it.
        for (const bool start : {true, false}) {
            for (QueueCard* c : cards) {
                const QString name = util::searchKey(text(c->row(), "patient"));
                if (start ? name.startsWith(wanted) : name.contains(wanted)) {
                    hit = c;
                    break;
                }
            }
            if (hit) break;
        }
    }
    if (m_echo) {
        if (hit)
            m_echo->setText(m_typed, theme::brand);
        else
            m_echo->setText(m_typed + QStringLiteral(" · ليس في قائمة اليوم"), theme::muted);
        m_echo->show();
    }
    if (hit && hit != card) hit->setFocus(Qt::OtherFocusReason);
}

void QueueKeys::_clearTyped() {
    m_typed.clear();
    m_forget.stop();
    if (m_echo) m_echo->hide();
}

void QueueKeys::acting(const QueueCard* card) {
    const auto [column, index] = gridOf(_view()).find(card);
    m_wish = Wish{card->apptId(), column, index, true, false};
}

void QueueKeys::expect(const QString& apptId) {
    m_wish = Wish{apptId, -1, 0, false, true};
}

void QueueKeys::focused(const QueueCard* card) {
    m_last = card->apptId();
}

bool QueueKeys::_free() const {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    if (!m_page) return false;
    if (QWidget* active = QApplication::activeWindow(); active && active != m_page->window())
        return false;
    // A text field keeps the keyboard it has.
    const QWidget* focused = m_page->window()->focusWidget();
    return !(focused && focused->isVisible() && focused->testAttribute(Qt::WA_InputMethodEnabled));
}

void QueueKeys::pageShown() {
    _clearTyped();
    QWidget* view = _view();
    if (!view || !_free()) return;
    QWidget* focused = m_page->window()->focusWidget();
    if (QueueCard* card = cardAround(focused); card && view->isAncestorOf(card)) return;
    const Grid g = gridOf(view);
    const auto [column, index] = g.find(m_last);
    moveTo(column >= 0 ? g.cards.at(column).at(index) : g.first());
}

void QueueKeys::leaving(QWidget* old) {
    m_parked = false;
    if (!old || !m_page) return;
    // The window's own focus widget: while a dialog of the window is open, the card that
    // will have the keyboard back when it closes.
    QueueCard* card = cardAround(m_page->window()->focusWidget());
    if (!card || !old->isAncestorOf(card)) {
        // The keyboard is elsewhere: a rebuild leaves it there.
        if (m_wish && !m_wish->expected) m_wish.reset();
        return;
    }
    if (!m_wish || (m_wish->id != card->apptId() && !m_wish->expected)) {
        const auto [column, index] = gridOf(old).find(card);
        m_wish = Wish{card->apptId(), column, index, false, false};
    }
    // Held by the page while the old view goes, so that Qt does not hand it to whatever
    // follows in the Tab order.
    m_page->setFocus(Qt::OtherFocusReason);
    m_parked = true;
}

void QueueKeys::arrived(QWidget* view) {
    const bool parked = std::exchange(m_parked, false);
    if (!m_wish) return;
    const Wish wish = *m_wish;
    m_wish.reset();
    if (!parked && !(wish.expected && !QApplication::activeModalWidget() &&
                     !QApplication::activePopupWidget()))
        return;
    const Grid g = gridOf(view);
    const auto [column, index] = g.find(wish.id);
    QueueCard* own = column >= 0 ? g.cards.at(column).at(index) : nullptr;
    QueueCard* target = nullptr;
    if (wish.stay && column != wish.column)
        // The card left its column: the next in that column takes its place, or the card
        // itself in its new place when the column is now empty.
        target = g.at(wish.column, wish.index);
    if (!target) target = own;
    if (!target) target = g.at(wish.column, wish.index);
    if (!target && parked) target = g.first();
    if (!target) return;
    target->setFocus(Qt::OtherFocusReason);
    // The new view is laid out, and has taken the old one's scroll, on the next turn.
    const QPointer<QueueCard> shown(target);
    QTimer::singleShot(0, target, [shown] {
        if (shown && shown->keyed()) shown->reveal();
    });
}

} // namespace today

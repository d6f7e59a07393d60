// Notices dialog.
#include "desk/ui/shell/notices_dialog.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/shell/nav_tile.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Builds the list of notices from the Desk and keeps it in step with it. The constructor lays out
// the heading, the scrolling list and the close button, then ties Desk::changed to _redraw and
// calls it once. _redraw compares the notices as compact JSON with those on screen, keeps the row
// widgets whose JSON matches and has entry build the others. Taps go the other way: they call
// Desk::readNotices and leave the rows alone until a later _redraw. The Desk is held by reference
// and must outlive the dialog.
QString iconFor(const QString& kind) {
    if (kind == QLatin1String("order")) return QStringLiteral("local_shipping");
    if (kind == QLatin1String("offer")) return QStringLiteral("local_offer");
    if (kind == QLatin1String("stock")) return QStringLiteral("inventory_2");
    if (kind == QLatin1String("money")) return QStringLiteral("payments");
    if (kind == QLatin1String("patient")) return QStringLiteral("person_outline");
    return QStringLiteral("notifications_none");
}

QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

// The read state is fixed when the row is built: icon colour, title weight, cursor and tap all
// follow it. A notice that becomes read has different JSON, so _redraw builds a new row instead of
// restyling this one.
QWidget* entry(Desk& desk, const QJsonObject& notice, QWidget* parent) {
    const bool read = util::b(notice.value(QStringLiteral("read")).toVariant());
    const QString id = text(notice, "id");
    auto* row = new TileButton(
        [&desk, read, id] {
            if (!read) desk.readNotices(id);
        },
        parent);
    row->setObjectName(read ? QStringLiteral("noticeRead") : QStringLiteral("noticeUnread"));
    if (read) row->setCursor(Qt::ArrowCursor);
    auto* line =
        kit::hbox(row, theme::Space::M, kit::Insets::sides(theme::Space::M, theme::Space::Snug));
    line->addWidget(new kit::IconLabel(iconFor(text(notice, "kind")),
                                       read ? theme::faint : theme::ink, 20, row),
                    0, Qt::AlignTop);
    // Created without a parent; addLayout below hands it to the row's layout. The labels are
    // children of the row and go with it.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::px(theme::Space::XXS));
    auto* title = kit::label(
        text(notice, "title"),
        theme::font(theme::Type::Body, read ? theme::Weight::Regular : theme::Weight::Semibold),
        theme::ink, true, row);
    title->setObjectName(QStringLiteral("noticeTitle"));
    texts->addWidget(title);
    // An empty body adds no label, so it leaves no blank line between title and time.
    if (const QString body = text(notice, "body"); !body.isEmpty())
        texts->addWidget(
            kit::label(body, theme::font(theme::Type::Label), theme::muted, true, row));
    const auto at = util::parseUtc(notice.value(QStringLiteral("at")).toVariant());
    texts->addWidget(kit::label(at ? util::dateFmt(at, true) : QStringLiteral("—"),
                                theme::font(theme::Type::Caption), theme::faint, false, row));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

NoticesDialog::NoticesDialog(Desk& desk, QWidget* parent) : QDialog(parent), m_desk(desk) {
    setObjectName(QStringLiteral("noticesDialog"));
    setWindowTitle(QStringLiteral("التنبيهات"));
    auto* col = kit::vbox(
        this, theme::Space::M,
        kit::Insets{theme::Space::XL, theme::Space::Loose, theme::Space::XL, theme::Space::L});
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(QStringLiteral("التنبيهات"),
                               theme::font(theme::Type::Title, theme::Weight::Semibold),
                               theme::ink),
                    1);
    m_markAll = kit::button(QStringLiteral("تعليم الكل كمقروء"), kit::ButtonKind::Text, {}, this);
    m_markAll->setObjectName(QStringLiteral("markAll"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Enter
    // could mark everything as read.
    m_markAll->setAutoDefault(false);
    connect(m_markAll, &QPushButton::clicked, this, [this] { m_desk.readNotices(); });
    head->addWidget(m_markAll);
    col->addLayout(head);
    // The fixed size belongs to this box and not to the scroll area, because the "no notices"
    // label takes the scroll area's place inside it. The dialog keeps its size when the two swap.
    auto* box = new QWidget(this);
    box->setFixedSize(520, 460);
    auto* area = new QVBoxLayout(box);
    area->setContentsMargins(QMargins());
    m_scroll = new QScrollArea(box);
    m_scroll->setObjectName(QStringLiteral("noticesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto* list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(QMargins());
    m_rows->setSpacing(theme::px(theme::Space::None));
    m_scroll->setWidget(list);
    area->addWidget(m_scroll);
    col->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = kit::button(QStringLiteral("إغلاق"), kit::ButtonKind::Text, {}, this);
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(close);
    col->addLayout(buttons);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    // Comes last, since _redraw uses m_markAll, m_scroll and m_rows. It shows what the Desk
    // already holds before any change is signalled.
    _redraw();
}

void NoticesDialog::_redraw() {
    // Set before the early return below, so the button follows the unread count even when the rows
    // stay as they are.
    m_markAll->setVisible(m_desk.unread() > 0);
    const auto& notices = m_desk.notices();
    QList<QByteArray> keys;
    keys.reserve(notices.size());
    // The whole notice serves as its key, so a change in any field, such as read going from false
    // to true, counts as a different notice.
    for (const QJsonObject& n : notices)
        keys << QJsonDocument(n).toJson(QJsonDocument::Compact);
    // The Desk notifies on every change of its state (synchronisation, counts): nothing to do
    // unless the notices themselves changed.
    const bool same = keys.size() == m_shown.size() &&
                      std::equal(keys.cbegin(), keys.cend(), m_shown.cbegin(),
                                 [](const QByteArray& k, const auto& s) { return k == s.first; });
    // The second test covers the first call with no notices: both lists are empty and so equal,
    // but m_none is still null, and the label has to be made.
    if (same && (m_none != nullptr) == notices.isEmpty()) return;

    if (notices.isEmpty()) {
        if (!m_none) {
            m_none = kit::label(QStringLiteral("لا تنبيهات."), theme::font(theme::Type::Body),
                                theme::muted, false, m_scroll->parentWidget());
            m_none->setObjectName(QStringLiteral("noNotices"));
            m_none->setAlignment(Qt::AlignCenter);
            m_scroll->parentWidget()->layout()->addWidget(m_none);
        }
        m_scroll->hide();
        m_none->show();
    } else {
        if (m_none) {
            m_none->deleteLater();
            // Null means that the list is showing; the early return above relies on this.
            m_none = nullptr;
        }
        m_scroll->show();
    }

    QWidget* list = m_scroll->widget();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int scrolled = bar->value();
    // Rows of notices still shown unchanged are kept; dividers and the stretch are laid anew.
    QList<std::pair<QByteArray, QWidget*>> old = std::move(m_shown);
    m_shown.clear();
    // Deleting a layout item does not delete its widget, so the rows stay children of the list,
    // ready to be added again. The dividers are deleted here by name.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w->objectName() == QLatin1String("noticeDivider"))
            delete w;
        delete item;
    }
    for (qsizetype i = 0; i < notices.size(); ++i) {
        QWidget* row = nullptr;
        for (auto it = old.begin(); it != old.end(); ++it)
            if (it->first == keys.at(i)) {
                row = it->second;
                // A matched row leaves the old list, so two identical notices get a row each, and
                // what remains at the end is what must go. The erase invalidates the iterator,
                // hence the break.
                old.erase(it);
                break;
            }
        if (!row) row = entry(m_desk, notices.at(i), list);
        // Dividers go between rows: three notices get two.
        if (i > 0) {
            QWidget* line = kit::divider(Qt::Horizontal, list);
            line->setObjectName(QStringLiteral("noticeDivider"));
            m_rows->addWidget(line);
        }
        m_rows->addWidget(row);
        m_shown.append({keys.at(i), row});
    }
    m_rows->addStretch(1);
    // A replaced row may be the one whose click is being handled: it leaves the list now
    // and is deleted once that is over.
    for (auto& [key, row] : old) {
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    // The layout is worked out now and not at the next event, so the list has its new height
    // before the scroll position is put back.
    m_rows->activate();
    list->adjustSize();
    // The bar limits the value to its range, so a list that became shorter ends up at its new
    // bottom.
    bar->setValue(scrolled);
}

// The load is started but not awaited; the open dialog picks up its result through Desk::changed.
// A null context gives a dialog without a parent.
QCoro::Task<void> showNotices(QWidget* context, Desk& desk) {
    desk.loadNotices();
    co_await kit::openAndWait(new NoticesDialog(desk, context ? context->window() : nullptr));
}

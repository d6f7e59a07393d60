// DeskShell layout, module switching and the shell-wide listeners.
#include "desk/ui/shell/desk_shell.h"

#include "desk/core/desk/desk.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/shell/account_banner.h"
#include "desk/ui/shell/nav_filter.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/shell/nav_tile.h"
#include "desk/ui/shell/notices_dialog.h"
#include "desk/ui/shell/side_parts.h"
#include "desk/ui/shell/wordmark.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the shell's frame and keeps three things in step: the filtered module list, the tiles
// with their shortcuts, and one screen stack per visited module. A tile or key calls go(), which
// builds the module's stack on the first visit and only raises it afterwards. setItems() swaps the
// list in, drops the stacks of modules that left and rebuilds the tiles. Stacks, visited marks and
// the current module are keyed by id; positions are worked out afresh from m_items when needed.
constexpr int kSideWidth = 240;

// The side bar's ground with its line at the inner edge.
class SideBar final : public QWidget {
public:
    explicit SideBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sideBar"));
        setFixedWidth(kSideWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::tinted);
        // The side bar comes first in the row, so it stands at the right in a mirrored window and
        // its inner edge is x = 0; otherwise that edge is the last pixel column, 239 of 240.
        const int x = isRightToLeft() ? 0 : width() - 1;
        p.fillRect(QRect(x, 0, 1, height()), theme::line);
    }
};

// The workspace's initial on a dark rounded square.
class WorkspaceChip final : public QWidget {
public:
    WorkspaceChip(QString letter, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("workspaceChip"));
        setFixedSize(22, 22);
        setLetter(letter);
    }
    void setLetter(const QString& letter) {
        m_letter = letter;
        // The letter is only painted and the class is local to this file, so the property lets
        // outside code read it from a plain QWidget.
        setProperty("letter", letter);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::ink);
        p.drawRoundedRect(rect(), theme::px(theme::Radius::Chip), theme::px(theme::Radius::Chip));
        p.setPen(theme::white);
        p.setFont(theme::font(theme::Type::Caption, theme::Weight::Semibold));
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

} // namespace

DeskShell::DeskShell(Desk& desk, QList<NavItem> items, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_items(visibleItems(desk, items)) {
    setObjectName(QStringLiteral("deskShell"));
    auto* row = kit::hbox(this, theme::Space::None);

    auto* side = new SideBar(this);
    auto* sideCol = kit::vbox(
        side, theme::Space::XS,
        kit::Insets{theme::Space::Snug, theme::Space::M, theme::Space::Snug, theme::Space::S});

    auto* brand = kit::hbox(nullptr, theme::Space::S,
                            kit::Insets::sides(theme::Space::S, theme::Space::None));
    brand->addWidget(new Wordmark(22, side));
    // The product name without the brand word: "كورفيل للعيادات" reads "العيادات" here.
    QString title = desk.product().nameAr;
    // The nine characters matched are the brand's six letters, the space and the double lam; the
    // article put in their place restores the word that the preposition had contracted. A name
    // without this prefix stays as it is.
    if (const qsizetype at = title.indexOf(QStringLiteral("كورفيل لل")); at >= 0)
        title.replace(at, 9, QStringLiteral("ال"));
    brand->addWidget(kit::label(title, theme::font(theme::Type::Label), theme::muted, false, side));
    brand->addStretch(1);
    sideCol->addLayout(brand);
    kit::gap(sideCol, theme::Space::S);

    auto* ws = kit::hbox(nullptr, theme::Space::S,
                         kit::Insets::sides(theme::Space::S, theme::Space::None));
    const QString wsName = desk.wsName();
    // The workspace's initial, or the product word's ("C" of "Clinic") before it has a name.
    const auto initialOf = [&desk](const QString& name) {
        return (name.isEmpty() ? desk.product().nameEn : name).left(1);
    };
    auto* chip = new WorkspaceChip(initialOf(wsName), side);
    ws->addWidget(chip);
    auto* wsLabel = new kit::ElidedLabel(wsName, side);
    wsLabel->setObjectName(QStringLiteral("workspaceName"));
    wsLabel->setFont(theme::font(theme::Type::Body, theme::Weight::Semibold));
    kit::setTextColor(wsLabel, theme::ink);
    ws->addWidget(wsLabel, 1);
    sideCol->addLayout(ws);
    // The label is the connection's context, so the connection ends with it. The chip is captured
    // as a bare pointer and shares the label's parent, the side bar, which deletes both.
    connect(&desk, &Desk::changed, wsLabel, [&desk, chip, wsLabel, initialOf] {
        const QString name = desk.wsName();
        chip->setLetter(initialOf(name));
        wsLabel->setFullText(name);
    });
    kit::gap(sideCol, theme::Space::S);

    auto* scroll = new QScrollArea(side);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_tileBox = new QWidget(scroll);
    m_tileBox->setAutoFillBackground(false);
    m_tileList = new QVBoxLayout(m_tileBox);
    m_tileList->setContentsMargins(QMargins());
    m_tileList->setSpacing(theme::px(theme::Space::XXS));
    // setWidget also moves the box under the scroll area's viewport, which is why go() reaches the
    // area through two parents.
    scroll->setWidget(m_tileBox);
    m_tileBox->setAutoFillBackground(false); // setWidget turns it on; the side bar shows through
    sideCol->addWidget(scroll, 1);

    sideCol->addWidget(new Bell(
        desk, [this] { showNotices(this, m_desk); }, side));
    sideCol->addWidget(new SyncCard(desk, side));
    sideCol->addWidget(kit::divider(Qt::Horizontal, side));
    sideCol->addWidget(new UserRow(desk, side));
    row->addWidget(side);

    auto* main = new QWidget(this);
    auto* mainCol = kit::vbox(main, theme::Space::None);
    mainCol->addWidget(new AccountBanner(desk, main));
    m_pages = new QStackedWidget(main);
    m_pages->setObjectName(QStringLiteral("pages"));
    mainCol->addWidget(m_pages, 1);
    row->addWidget(main, 1);

    // The tiles must exist before go(0), which marks the first one selected and opens its module.
    // With an empty list go(0) returns at once and no module is current.
    _buildTiles();
    go(0);

    qApp->installEventFilter(this);
    connect(&desk, &Desk::changed, this, [this] { _checkNotices(); });
}

DeskShell::~DeskShell() {
    // Taken off before the members and child widgets are destroyed, so that no event reaches
    // eventFilter halfway through the teardown.
    qApp->removeEventFilter(this);
}

// Sums up what the tiles show and do, to tell whether they need rebuilding. An item "today",
// labelled "Today", with icon "sun", no group, no shortcut and not online gives
// "today|Today|sun|0-" and a line end. The page builder is left out because a std::function cannot
// be compared.
QString DeskShell::_signature(const QList<NavItem>& items) {
    QString out;
    for (const NavItem& i : items)
        out += i.id + QLatin1Char('|') + i.label + QLatin1Char('|') + i.icon + QLatin1Char('|') +
               i.group + QString::number(i.shortcut.value_or(0)) + (i.online ? u'+' : u'-') + u'\n';
    return out;
}

void DeskShell::setItems(QList<NavItem> items) {
    QList<NavItem> filtered = visibleItems(m_desk, items);
    // Compared before m_items is overwritten. When nothing visible changed, the new items, with
    // their page builders, are still kept, but the tiles stay and so does the keyboard focus on
    // them.
    const bool same = _signature(filtered) == _signature(m_items);
    m_items = std::move(filtered);
    if (same) return;
    // Modules that left the list take their screens with them.
    for (auto it = m_stacks.begin(); it != m_stacks.end();) {
        if (indexOf(it.key()) >= 0) {
            ++it;
            continue;
        }
        m_visitedIds.remove(it.key());
        // deleteLater lets code of that module still on the call stack finish first. The stack
        // leaves the hash now, so a module that returns to the list later starts with a new first
        // screen.
        it.value()->deleteLater();
        it = m_stacks.erase(it);
    }
    _buildTiles();
    // Falls back to the first module when the current one is gone. If the list is empty,
    // m_currentId keeps the old id and current() gives -1.
    if (indexOf(m_currentId) < 0) go(0);
}

int DeskShell::indexOf(const QString& id) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id) return i;
    return -1;
}

QSet<int> DeskShell::visited() const {
    QSet<int> out;
    for (const QString& id : m_visitedIds)
        if (const int i = indexOf(id); i >= 0) out.insert(i);
    return out;
}

NavStack* DeskShell::stackOf(int index) const {
    return index >= 0 && index < m_items.size() ? m_stacks.value(m_items.at(index).id) : nullptr;
}

void DeskShell::_buildTiles() {
    for (NavTile* t : m_tiles)
        t->deleteLater();
    m_tiles.clear();
    // The tiles were scheduled for deletion above; this pass also catches the headings and the
    // closing stretch. A second deleteLater on a tile does no harm, and takeAt hands over the
    // layout item, which must be deleted here.
    while (QLayoutItem* item = m_tileList->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Deleted at once, not later: two live shortcuts on one key are ambiguous to Qt, and neither
    // would emit activated.
    qDeleteAll(m_keys);
    m_keys.clear();

    QString previous;
    for (int i = 0; i < m_items.size(); ++i) {
        const NavItem& item = m_items.at(i);
        // A heading opens each run of equal groups, not each distinct group. The groups "", "A",
        // "A", "", "A" give headings before the second and the fifth item, so items of one group
        // should be adjacent in the list.
        if (!item.group.isEmpty() && (i == 0 || item.group != previous)) {
            auto* heading =
                kit::label(item.group, theme::font(theme::Type::Micro, theme::Weight::Medium),
                           theme::faint, false, m_tileBox);
            heading->setObjectName(QStringLiteral("groupHeading"));
            heading->setContentsMargins(kit::Insets{theme::Space::Snug, theme::Space::Tight,
                                                    theme::Space::Snug, theme::Space::XS}
                                            .margins());
            m_tileList->addWidget(heading);
        }
        previous = item.group;
        // The callbacks capture the id, not the position, so they still mean the same module after
        // the list changes.
        const QString id = item.id;
        auto* tile = new NavTile(
            item, [this, id] { go(id); }, m_tileBox);
        tile->setSelected(id == m_currentId);
        m_tileList->addWidget(tile);
        m_tiles << tile;
        if (item.shortcut) {
            auto* key = new QShortcut(QKeySequence(*item.shortcut), this);
            key->setContext(Qt::WindowShortcut);
            key->setAutoRepeat(true);
            connect(key, &QShortcut::activated, this, [this, id] { go(id); });
            m_keys << key;
        }
    }
    m_tileList->addStretch(1);
    // The tiles follow each other in the Tab order, whenever they were built.
    for (qsizetype i = 1; i < m_tiles.size(); ++i)
        QWidget::setTabOrder(m_tiles.at(i - 1), m_tiles.at(i));
}

void DeskShell::go(int index) {
    if (index < 0 || index >= m_items.size()) return;
    go(m_items.at(index).id);
}

// The current id is set, and the new stack stored and added to the pages, before the page builder
// runs, so a builder that asks the shell already finds its own module. A later visit reuses the
// stack with the screens it had.
void DeskShell::go(const QString& id) {
    const int index = indexOf(id);
    if (index < 0) return;
    m_currentId = id;
    m_visitedIds.insert(id);
    NavStack* stack = m_stacks.value(id);
    if (!stack) {
        stack = new NavStack(m_pages);
        stack->setObjectName(QStringLiteral("navStack"));
        m_stacks.insert(id, stack);
        m_pages->addWidget(stack);
        if (const auto& build = m_items.at(index).page)
            stack->push(build(*stack));
        else
            stack->push(new QWidget);
    }
    m_pages->setCurrentWidget(stack);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setSelected(i == index);
    // On a screen too short for every module the list scrolls to the chosen one (by a key
    // such as F4, say).
    if (index < m_tiles.size())
        if (auto* area = qobject_cast<QScrollArea*>(m_tileBox->parentWidget()->parentWidget()))
            area->ensureWidgetVisible(m_tiles.at(index), 0, 0);
}

// Installed on the application, so it sees events for every object in it; the widget check must
// come before the cast. isAncestorOf is false across windows, so presses in a separate dialog do
// not count. A press that a child ignores travels up and may be reported more than once. The event
// itself is never swallowed.
bool DeskShell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == this || isAncestorOf(w)) m_desk.activity();
    }
    return QWidget::eventFilter(watched, event);
}

void DeskShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Waits for the event loop, when showing is complete; with the shell as context, the call is
    // dropped if the shell is deleted first. Focus already inside the shell is left alone.
    QTimer::singleShot(0, this, [this] {
        // The keyboard starts at the current module's tile, so that the first Tab and Space
        // land on the modules, never on the lock button at the foot of the side bar.
        if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
            if (const int at = current(); at >= 0 && at < m_tiles.size())
                m_tiles.at(at)->setFocus(Qt::OtherFocusReason);
        // Picks up a request that came while the shell was hidden, when the check made on
        // Desk::changed had returned early.
        _checkNotices();
    });
}

void DeskShell::_checkNotices() {
    // A click on a desktop notification raises the flag; the shell answers it once it is
    // on screen.
    if (!m_desk.openNotices() || !isVisible() || m_noticesOpen) return;
    // Set before calling into the desk, so that a change signalled from there would stop at the
    // guard above instead of opening a second dialog. A request raised while the dialog is open
    // waits for the next check after it closes.
    m_noticesOpen = true;
    m_desk.setOpenNotices(false);
    QCoro::connect(showNotices(this, m_desk), this, [this] { m_noticesOpen = false; });
}

// The window frame driven headless: the root view by stage and member, module switching by
// tile and function key with kept stacks, the role filter, the sync card, the notices
// entry, the update strip and the page frame's back.
#include "ui_support.h"

#include "clinic/ui/entry/clinic_nav.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/setup/lock_screen.h"
#include "desk/ui/setup/setup_screen.h"
#include "desk/ui/shell/account_banner.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/shell/nav_tile.h"
#include "desk/ui/shell/notices_dialog.h"
#include "desk/ui/shell/side_parts.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

namespace {

// Four modules on F1..F4 (the third for doctors, the fourth for the owner) and one more
// without a key; each page records that it was built.
QList<NavItem> testNav(QStringList* built) {
    QList<NavItem> items;
    const QList<std::tuple<QString, int, bool, bool>> rows{
        {QStringLiteral("اليوم"), Qt::Key_F1, false, false},
        {QStringLiteral("المواعيد"), Qt::Key_F2, false, false},
        {QStringLiteral("التقارير"), Qt::Key_F3, true, false},
        {QStringLiteral("الفريق"), Qt::Key_F4, false, true},
        {QStringLiteral("الإعدادات"), 0, false, false}};
    for (const auto& [label, key, doctor, owner] : rows) {
        NavItem item;
        // The id is the row number taken before the append, so the rows become m0 to m4. It stays
        // with a module when roles or a shortened list shift the indices, which is why the
        // list-change tests look modules up by id.
        item.id = QStringLiteral("m") + QString::number(items.size());
        item.label = label;
        item.icon = QStringLiteral("home");
        // Key 0 leaves the shortcut unset; the settings row is the one that relies on this.
        if (key) item.shortcut = key;
        item.access = doctor ? NavAccess::doctors : owner ? NavAccess::owners : NavAccess::everyone;
        // The lambda keeps the caller's pointer, so the `built` list must outlive every shell made
        // from these items. The label is copied in, because the loop's rows are gone by the time a
        // page is built.
        item.page = [built, label = label](NavStack&) {
            *built << label;
            return new QLabel(label);
        };
        items << item;
    }
    return items;
}

// Reads the shell's own list, so the result is what remains after the role filter, in display
// order.
QStringList labels(const DeskShell& shell) {
    QStringList out;
    for (const NavItem& i : shell.items())
        out << i.label;
    return out;
}

// A top page that is not a plain QLabel gives an empty string, so a comparison fails cleanly
// instead of reading through a null pointer.
QString topText(NavStack* stack) {
    auto* label = qobject_cast<QLabel*>(stack->currentWidget());
    return label ? label->text() : QString();
}

} // namespace

// Tests that need a Desk build their own TestDesk, so no sign-in, notice or sync state passes from
// one to the next. State is pushed in through DeskProbe or the Desk's own calls, and the widgets
// are then expected to have followed it.
class TestShell final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. The pixel checks in tilesByKeyboard compare against theme
    // colours, so the theme has to be in place before any widget is made.
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt calls this before each test and again before each data row, so every row of the role and
    // sync tables is covered too.
    void init() { testsupport::failOnWarnings(); }

    // Walks one DeskApp through setup, lock and shell. The identity string tells which root is up,
    // and for a shell it carries a number that differs by member: 1 for the owner, 3 for
    // reception.
    void rootFollowsStageAndMember() {
        ui::TestDesk d;
        DeskApp app(*d, clinicNav);
        app.show();
        QCOMPARE(app.identity(), QStringLiteral("setup"));
        QVERIFY(qobject_cast<SetupScreen*>(app.home()));

        DeskProbe::stage(*d, Stage::locked);
        QCOMPARE(app.identity(), QStringLiteral("lock"));
        QVERIFY(qobject_cast<LockScreen*>(app.home()));

        d.signIn(d.owner);
        QCOMPARE(app.identity(), QStringLiteral("shell-1"));
        auto* first = qobject_cast<DeskShell*>(app.home());
        QVERIFY(first);
        // Leaving page 0 makes the next check meaningful: a rebuilt shell would start again at 0,
        // a kept one still reports 2.
        first->go(2);

        // Another change of the Desk keeps the same shell and its page.
        DeskProbe::sync(*d, SyncState::idle, 1);
        QCOMPARE(app.home(), first);
        QCOMPARE(first->current(), 2);

        // Locking and signing in as someone else gives a fresh shell at page 0.
        d->lock();
        // `first` is not read past this point: the lock screen has replaced that shell as the
        // root, so the pointer may no longer be valid.
        QCOMPARE(app.identity(), QStringLiteral("lock"));
        d.signIn(d.reception);
        QCOMPARE(app.identity(), QStringLiteral("shell-3"));
        auto* second = qobject_cast<DeskShell*>(app.home());
        QVERIFY(second);
        QCOMPARE(second->current(), 0);
        // Page 2, opened by the owner, must not count as visited for the next member.
        QCOMPARE(second->visited(), QSet<int>{0});
    }

    void modulesKeepTheirStacks() {
        ui::TestDesk d;
        d.signIn(d.owner);
        QStringList built;
        DeskShell shell(*d, testNav(&built));
        shell.show();
        shell.activateWindow();
        // Qt matches shortcuts and gives focus in the active window, so keys sent before this
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        // Construction builds the first page and no other; the rest wait until they are opened.
        QCOMPARE(built, QStringList{QStringLiteral("اليوم")});

        shell.stackOf(0)->push(new QLabel(QStringLiteral("ملف المريض")));
        QTest::keyClick(&shell, Qt::Key_F2);
        QCOMPARE(shell.current(), 1);
        // A module first opened by its key builds its page then.
        QCOMPARE(built, (QStringList{QStringLiteral("اليوم"), QStringLiteral("المواعيد")}));

        QTest::keyClick(&shell, Qt::Key_F1);
        QCOMPARE(shell.current(), 0);
        // The module's root page plus the pushed one make 2; a stack reset on leaving would come
        // back with 1.
        QCOMPARE(shell.stackOf(0)->depth(), 2);
        QCOMPARE(topText(shell.stackOf(0)), QStringLiteral("ملف المريض"));

        // A tile click does the same as the key; modifiers make the key do nothing.
        QTest::mouseClick(shell.tiles().at(4), Qt::LeftButton);
        // Index 4 is the row without a key, so this also shows that a module needs no shortcut to
        // be opened.
        QCOMPARE(shell.current(), 4);
        QTest::keyClick(&shell, Qt::Key_F2, Qt::ControlModifier);
        QCOMPARE(shell.current(), 4);
        // Modules 2 and 3 were never opened and must be absent. The count below shows that
        // returning to the first module reused its page: a rebuild would have added its label a
        // second time.
        QCOMPARE(shell.visited(), (QSet<int>{0, 1, 4}));
        QCOMPARE(built.count(QStringLiteral("اليوم")), 1);
    }

    // The module list changes under a live shell (the dental laboratory modules arrive with
    // the account's modules); every module keeps its own screen.
    void modulesKeepTheirIdentityWhenTheListChanges() {
        ui::TestDesk d;
        d.signIn(d.owner);
        // clinicNav is handed over as a function here, not as a finished list, so the app can ask
        // for the modules again when the account changes.
        DeskApp app(*d, clinicNav);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        auto* shell = qobject_cast<DeskShell*>(app.home());
        QVERIFY(shell);
        // Pairs tiles with items by index, so both lists must keep the same order. The search runs
        // afresh on each call because the tiles may change with the list.
        const auto tile = [shell](const QString& label) -> NavTile* {
            for (NavTile* t : shell->tiles())
                if (shell->items().at(shell->tiles().indexOf(t)).label == label) return t;
            return nullptr;
        };
        // Reads the title from the page actually on screen: the current stack among the pages,
        // then that stack's top widget. This catches a shell whose currentId is right while it
        // shows another module's page.
        const auto shownTitle = [shell] {
            auto* pages = shell->findChild<QStackedWidget*>(QStringLiteral("pages"));
            auto* stack = qobject_cast<NavStack*>(pages->currentWidget());
            auto* title =
                stack ? stack->currentWidget()->findChild<QLabel*>(QStringLiteral("pageTitle"))
                      : nullptr;
            return title ? title->text() : QString();
        };
        // Taken before the change, so the later check states only the growth of two and does not
        // depend on how long the basic list is.
        const int before = shell->items().size();
        QTest::mouseClick(tile(QStringLiteral("المرضى")), Qt::LeftButton);
        QCOMPARE(shell->currentId(), QStringLiteral("patients"));

        DeskProbe::account(*d, QJsonObject{{"modules", QJsonArray{"dental"}}});
        QCOMPARE(app.home(), shell);
        QCOMPARE(shell->items().size(), before + 2);
        // Compared by id, since an index remembered across the change could by now belong to
        // another module.
        QCOMPARE(shell->currentId(), QStringLiteral("patients"));
        QCOMPARE(shownTitle(), QStringLiteral("المرضى"));

        QTest::mouseClick(tile(QStringLiteral("المواعيد")), Qt::LeftButton);
        QCOMPARE(shell->currentId(), QStringLiteral("agenda"));
        QCOMPARE(shownTitle(), QStringLiteral("المواعيد"));
        QTest::keyClick(shell, Qt::Key_F3);
        QCOMPARE(shownTitle(), QStringLiteral("المرضى"));
    }

    // A module that leaves the list while shown gives way to the first one and takes its
    // screens along; the others keep theirs.
    void aModuleLeavingTheListGivesWay() {
        ui::TestDesk d;
        d.signIn(d.owner);
        QStringList built;
        QList<NavItem> items = testNav(&built);
        DeskShell shell(*d, items);
        shell.go(QStringLiteral("m1"));
        shell.stackOf(QStringLiteral("m1"))->push(new QLabel(QStringLiteral("ملف المريض")));
        shell.go(QStringLiteral("m3"));
        QCOMPARE(shell.currentId(), QStringLiteral("m3"));
        // The higher index goes first. Removing 0 first would slide m3 down to index 2, and
        // removeAt(3) would then drop m4 instead.
        items.removeAt(3);
        items.removeAt(0);
        shell.setItems(items);
        // The list is now m1, m2, m4. The shown m3 is gone, so the first remaining module takes
        // over, and m1 has moved from index 1 to 0 with its pushed page intact.
        QCOMPARE(shell.currentId(), QStringLiteral("m1"));
        QVERIFY(!shell.stackOf(QStringLiteral("m3")));
        QCOMPARE(topText(shell.stackOf(QStringLiteral("m1"))), QStringLiteral("ملف المريض"));
        // m0 was visited at the start and m3 by the second go(); both left the list, so their ids
        // must leave this set as well.
        QCOMPARE(shell.visitedIds(), QSet<QString>{QStringLiteral("m1")});
    }

    // The keyboard starts on the current tile: Tab and Space open a module and never reach
    // the lock button; arrows move between the tiles, Enter opens, and the focused tile
    // wears the brand ring.
    void tilesByKeyboard() {
        ui::TestDesk d;
        d.signIn(d.owner);
        DeskShell shell(*d, clinicNav(*d));
        shell.resize(1200, 800);
        shell.show();
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        // Gives null when the focus is on anything but a tile, so landing on the lock button would
        // fail the comparisons below.
        const auto focused = [] { return qobject_cast<NavTile*>(QApplication::focusWidget()); };
        // Focus arrives through the event loop after activation, hence the retrying check.
        QTRY_COMPARE(focused(), shell.tiles().at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), shell.tiles().at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(shell.current(), 1);
        // Had Tab or Space reached the lock button, the stage would no longer be ready.
        QCOMPARE(d->stage(), Stage::ready);

        // Taken while tile 2 has no focus. The later check on this image proves that the brand
        // colour at the sampled pixel comes from the ring and not from the tile itself.
        const QImage plain = shell.tiles().at(2)->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), shell.tiles().at(2));
        const QImage ringed = shell.tiles().at(2)->grab().toImage();
        // Samples the middle of the top edge, one pixel down, where the ring runs.
        QCOMPARE(ringed.pixelColor(ringed.width() / 2, 1), theme::brand);
        QVERIFY(plain.pixelColor(plain.width() / 2, 1) != theme::brand);

        // Beyond F4: the last tile by arrows, opened with Enter.
        const qsizetype last = shell.tiles().size() - 1;
        // Focus is on tile 2 here, so last - 2 presses reach the end: with ten tiles, seven
        // presses go from 2 to 9.
        for (qsizetype i = 2; i < last; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), shell.tiles().at(last));
        // One more Down at the end must stay put; the focus does not wrap round to the first tile.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), shell.tiles().at(last));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shell.current(), int(last));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focused(), shell.tiles().at(last - 1));
    }

    // The two key columns hold the index each key should lead to in that role's filtered list, or
    // -1 where the key must do nothing.
    void roleFilter_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("f3Goes");
        QTest::addColumn<int>("f4Goes");
        const QString today = QStringLiteral("اليوم"), agenda = QStringLiteral("المواعيد"),
                      reports = QStringLiteral("التقارير"), team = QStringLiteral("الفريق"),
                      settings = QStringLiteral("الإعدادات");
        QTest::newRow("owner") << "owner" << QStringList{today, agenda, reports, team, settings}
                               << 2 << 3;
        // Settings moves up to index 3 for a manager, yet F4 must not open it: a key belongs to
        // its module, not to a position. For reception the same holds for F3 and index 2.
        QTest::newRow("manager") << "manager" << QStringList{today, agenda, reports, settings} << 2
                                 << -1;
        QTest::newRow("reception")
            << "reception" << QStringList{today, agenda, settings} << -1 << -1;
    }
    void roleFilter() {
        QFETCH(QString, role);
        QFETCH(QStringList, visible);
        QFETCH(int, f3Goes);
        QFETCH(int, f4Goes);
        ui::TestDesk d;
        // Any role name other than owner or manager signs in as reception.
        d.signIn(role == "owner" ? d.owner : role == "manager" ? d.manager : d.reception);
        QStringList built;
        DeskShell shell(*d, testNav(&built));
        shell.show();
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        QCOMPARE(labels(shell), visible);
        QCOMPARE(shell.tiles().size(), visible.size());
        for (const auto& [key, goes] :
             {std::pair{Qt::Key_F3, f3Goes}, std::pair{Qt::Key_F4, f4Goes}}) {
            // Starting each key from index 1 makes an ignored key visible as no movement. Without
            // the reset, the page F3 opened would still be current when F4 is judged.
            shell.go(1);
            QTest::keyClick(&shell, key);
            QCOMPARE(shell.current(), goes < 0 ? 1 : goes);
        }
        // A hidden module must not have its page built either, not even by its key.
        QVERIFY(!built.contains(QStringLiteral("الفريق")) || role == "owner");
    }

    void clinicListByRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("reports");
        QTest::addColumn<bool>("team");
        QTest::newRow("owner") << "owner" << true << true;
        QTest::newRow("manager") << "manager" << true << false;
        QTest::newRow("reception") << "reception" << false << false;
    }
    void clinicListByRole() {
        QFETCH(QString, role);
        QFETCH(bool, reports);
        QFETCH(bool, team);
        ui::TestDesk d;
        d.signIn(role == "owner" ? d.owner : role == "manager" ? d.manager : d.reception);
        DeskShell shell(*d, clinicNav(*d));
        const QStringList shown = labels(shell);
        QCOMPARE(shown.contains(QStringLiteral("الدخل والتقارير")), reports);
        QCOMPARE(shown.contains(QStringLiteral("فريق العيادة")), team);
        QCOMPARE(shown.first(), QStringLiteral("اليوم"));
        QCOMPARE(shown.last(), QStringLiteral("إعدادات البرنامج"));
        // One heading for the run of "more" modules.
        const auto headings = shell.findChildren<QLabel*>(QStringLiteral("groupHeading"));
        QCOMPARE(headings.size(), 1);
        QCOMPARE(headings.first()->text(), QStringLiteral("المزيد"));
        // Every module fits beside a window maximised on a 1366×768 screen (less its title
        // bar): the side bar needs no scroll bar.
        shell.resize(1366, 740);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto* scroll =
            shell.findChild<QWidget*>(QStringLiteral("sideBar"))->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A maximum of 0 means the whole content fits the viewport. The window has to be exposed
        // first, so that the layout has its real size.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    // The state travels as an int and is cast back in syncCard. Waiting changes take precedence
    // over the last sync time: the syncing row has both and expects the count. A single change has
    // its own wording.
    void syncCard_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QColor>("dot");
        const QDateTime at(QDate(2026, 1, 5), QTime(9, 7));
        QTest::newRow("idle, never")
            << int(SyncState::idle) << 0 << false << QStringLiteral("متزامن")
            << QStringLiteral("لم تتم مزامنة بعد") << theme::syncIdle;
        QTest::newRow("idle, synced")
            << int(SyncState::idle) << 0 << true << QStringLiteral("متزامن")
            << QStringLiteral("آخر مزامنة 09:07") << theme::syncIdle;
        QTest::newRow("syncing, pending")
            << int(SyncState::syncing) << 3 << true << QStringLiteral("جارٍ المزامنة…")
            << QStringLiteral("3 تغييرات بانتظار الإرسال") << theme::brand;
        QTest::newRow("offline") << int(SyncState::offline) << 1 << false
                                 << QStringLiteral("يعمل بدون إنترنت")
                                 << QStringLiteral("تغيير واحد بانتظار الإرسال")
                                 << theme::syncOffline;
        QTest::newRow("error") << int(SyncState::error) << 0 << true
                               << QStringLiteral("تعذّرت المزامنة")
                               << QStringLiteral("آخر مزامنة 09:07") << theme::alert;
    }
    void syncCard() {
        QFETCH(int, state);
        QFETCH(int, pending);
        QFETCH(bool, synced);
        QFETCH(QString, status);
        QFETCH(QString, detail);
        QFETCH(QColor, dot);
        ui::TestDesk d;
        // The card exists before the state is pushed, so it has to follow the Desk's change and
        // not just read it once when built.
        SyncCard card(*d);
        const QDateTime at(QDate(2026, 1, 5), QTime(9, 7));
        // The error text is given only in the error state, where the tooltip must show it in place
        // of the hint to press.
        DeskProbe::sync(*d, SyncState(state), pending, synced ? std::optional(at) : std::nullopt,
                        state == int(SyncState::error)
                            ? std::optional<QString>(QStringLiteral("رفض"))
                            : std::nullopt);
        QCOMPARE(card.status(), status);
        QCOMPARE(card.detail(), detail);
        QCOMPARE(card.dot(), dot);
        QCOMPARE(card.toolTip(), state == int(SyncState::error)
                                     ? QStringLiteral("رفض")
                                     : QStringLiteral("اضغط للمزامنة الآن"));
    }

    // The chip shows the workspace's initial, or the product word's before it has a name.
    void workspaceChip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("named") << QStringLiteral("عيادة الشفاء") << QStringLiteral("ع");
        QTest::newRow("no name") << QString() << QStringLiteral("C");
    }
    void workspaceChip() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        ui::TestDesk d;
        d.signIn(d.owner);
        QStringList built;
        DeskShell shell(*d, testNav(&built));
        auto* chip = shell.findChild<QWidget*>(QStringLiteral("workspaceChip"));
        QVERIFY(chip);
        // Sent after the shell is built, so the chip must pick up a changed name while live. Its
        // letter is read as a widget property.
        DeskProbe::workspace(*d, QJsonObject{{"id", 1}, {"name", name}}, {d.owner});
        QCOMPARE(chip->property("letter").toString(), letter);
    }

    void noticesBadgeAndMarkAll() {
        ui::TestDesk d;
        d.signIn(d.owner);
        DeskShell shell(*d, clinicNav(*d));
        shell.show();
        auto* bell = shell.findChild<Bell*>();
        // With nothing unread the badge is empty, not "0".
        QCOMPARE(bell->badge(), QString());
        DeskProbe::notices(*d, {QJsonObject{{"id", "a"}, {"title", "t1"}, {"read", false}},
                                QJsonObject{{"id", "b"}, {"title", "t2"}, {"read", false}},
                                QJsonObject{{"id", "c"}, {"title", "t3"}, {"read", true}}});
        // Three notices, one of them read, leave 2.
        QCOMPARE(bell->badge(), QStringLiteral("2"));

        // A click on a desktop notification opens the dialog once the shell is on screen.
        d->setOpenNotices(true);
        QTRY_VERIFY_WITH_TIMEOUT(shell.window()->findChild<NoticesDialog*>(), 2000);
        // The request is cleared once it has been served, so it does not linger after the dialog
        // is up.
        QVERIFY(!d->openNotices());
        auto* dialog = shell.window()->findChild<NoticesDialog*>();
        // isVisibleTo asks whether the button itself is hidden within the dialog, whatever the
        // state of the windows around it.
        QVERIFY(dialog->markAllButton()->isVisibleTo(dialog));
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("noticeUnread")).size(), 2);
        QCOMPARE(dialog->findChildren<QWidget*>(QStringLiteral("noticeRead")).size(), 1);

        // The dialog stays open while the list changes beneath it, so its button and rows must
        // follow, down to the empty list.
        DeskProbe::notices(*d, {QJsonObject{{"id", "a"}, {"title", "t1"}, {"read", true}}});
        QCOMPARE(bell->badge(), QString());
        QVERIFY(!dialog->markAllButton()->isVisibleTo(dialog));
        DeskProbe::notices(*d, {});
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel*>(QStringLiteral("noNotices")), 2000);
        dialog->reject();
    }

    // The Desk notifies every few seconds while synchronising: the list keeps its rows and
    // its scroll position; a changed notice replaces only its own row.
    void noticesUpdateInPlace() {
        ui::TestDesk d;
        d.signIn(d.owner);
        QList<QJsonObject> list;
        // Even numbers are read and odd ones unread, 20 of each. Forty rows are meant to overflow
        // the dialog, which the scroll checks need.
        for (int i = 0; i < 40; ++i)
            list << QJsonObject{{"id", QString::number(i)},
                                {"title", QStringLiteral("تنبيه %1").arg(i)},
                                {"body", QStringLiteral("نص")},
                                {"read", i % 2 == 0}};
        DeskProbe::notices(*d, list);
        // Declared before the dialog and so destroyed after it. In the other order the parent
        // would try to delete a child that lives on the stack.
        QWidget host;
        host.show();
        NoticesDialog dialog(*d, &host);
        dialog.show();
        QScrollBar* bar = dialog.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The middle of the range reveals a jump to either end.
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        // Returns read rows first, then unread ones, as pointers. Equal lists therefore mean the
        // very same widgets in the same order, not just equal text.
        const auto rows = [&dialog] {
            auto out = dialog.findChildren<QWidget*>(QStringLiteral("noticeRead"));
            out += dialog.findChildren<QWidget*>(QStringLiteral("noticeUnread"));
            return out;
        };
        const auto before = rows();
        QCOMPARE(before.size(), 40);

        // A synchronisation step: the same notices.
        DeskProbe::sync(*d, SyncState::syncing, 2);
        DeskProbe::notices(*d, list);
        // Lets posted events run first, so a delayed layout or scroll jump would show in the
        // checks.
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(rows(), before);

        // One notice read: its row is replaced, the rest stay, the list does not move.
        list[1].insert("read", true);
        QWidget* changed = nullptr;
        // Finds the row by its exact title, so "1" does not also match 10 to 19.
        for (QWidget* r : before)
            if (r->findChild<QLabel*>(QStringLiteral("noticeTitle"))->text() ==
                QStringLiteral("تنبيه 1"))
                changed = r;
        QVERIFY(changed);
        DeskProbe::notices(*d, list);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
        const auto after = rows();
        QCOMPARE(after.size(), 40);
        // The old row may be deleted by now, so `changed` is only compared as a pointer and never
        // followed.
        QVERIFY(!after.contains(changed));
        for (QWidget* r : before)
            if (r != changed) QVERIFY(after.contains(r));
        // One of the 20 unread notices became read, which leaves 19.
        QCOMPARE(dialog.findChildren<QWidget*>(QStringLiteral("noticeUnread")).size(), 19);
    }

    void updateStrip() {
        ui::TestDesk d;
        QWidget host;
        // The host owns the banner as its parent, so there is nothing to delete here.
        auto& banner = *new AccountBanner(*d, &host);
        host.show();
        // isVisible() is also false under a hidden parent; with the host shown first, this really
        // tests the banner.
        QVERIFY(!banner.isVisible());
        DeskProbe::update(*d,
                          QJsonObject{{"version", "3.7.0"}, {"notes", QStringLiteral("إصلاحات")}},
                          std::nullopt);
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.text(), QStringLiteral("نسخة جديدة 3.7.0 جاهزة: إصلاحات"));
        QVERIFY(banner.updateButton()->isVisible());
        // 0.456 is 45.6 percent and must be rounded to 46, where cutting off would give 45. The
        // button gives way while the download runs.
        DeskProbe::update(*d, QJsonObject{{"version", "3.7.0"}}, 0.456);
        QCOMPARE(banner.text(), QStringLiteral("جارٍ تنزيل التحديث 46%…"));
        QVERIFY(!banner.updateButton()->isVisible());
        DeskProbe::update(*d, std::nullopt, std::nullopt);
        QVERIFY(!banner.isVisible());
    }

    void pageBackAndEscape() {
        NavStack stack;
        stack.push(new QLabel(QStringLiteral("القائمة")));
        // The first round leaves by Escape, the second by the back button. Each must return to
        // depth 1, which is also the state the next round starts from.
        for (const bool useKey : {true, false}) {
            auto* page = new DeskPage(QStringLiteral("ملف"), new QLabel(QStringLiteral("جسم")),
                                      DeskPageOptions{{}, {}, true});
            stack.push(page);
            stack.show();
            stack.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&stack));
            // Escape is sent to the focused widget, so the focus has to be inside the new page
            // first; with no focus widget the check is false and keeps waiting.
            QTRY_VERIFY_WITH_TIMEOUT(page->isAncestorOf(QApplication::focusWidget()), 2000);
            if (useKey)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("backButton")),
                                  Qt::LeftButton);
            QCOMPARE(stack.depth(), 1);
            QCOMPARE(topText(&stack), QStringLiteral("القائمة"));
        }
    }
};

// The macro writes main() and creates the QApplication that initTestCase themes. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"

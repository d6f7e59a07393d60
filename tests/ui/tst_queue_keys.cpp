// The day's queue by keyboard alone, on the real screen: where the keyboard lands when the
// page is shown, arrows between cards and columns in the right-to-left window, Space for a
// card's action and the next patient after it, the ⋮ menu by key, finding a patient by
// typing, a walk-in by Ctrl+N, and the keyboard's place kept over a rebuilt view.
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/today/queue_card.h"
#include "clinic/ui/today/today_screen.h"
#include "desk/core/db/local_db.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using today::QueueCard;

namespace {

// One line of a day: "status name HH:mm", the name in two words.
using Plan = QStringList;

const Plan kDay{
    "in_room سمير الخطيب 09:00", "arrived أحمد الحلبي 09:30", "arrived فاطمة الزين 09:40",
    "booked رنا سليمان 10:00",   "booked إياد قاسم 10:30",    "booked مها العلي 11:00",
    "booked يوسف عيسى 11:30",    "done ليلى حداد 08:30",
};

// A receptionist's (or a doctor's) queue of the day in `plan`, on a module's stack, at the
// size of the application's page.
struct Queue {
    ui::TestDesk d;
    std::unique_ptr<Clinic> clinic;
    QWidget window;
    NavStack* stack = nullptr;
    TodayScreen* screen = nullptr;
    QMap<QString, QString> appts; // name → appointment id

    explicit Queue(const Plan& plan, bool doctor = false) {
        d.signIn(doctor ? d.owner : d.reception);
        clinic = std::make_unique<Clinic>(*d);
        for (const QString& line : plan) {
            const QStringList w = line.split(' ');
            const QString name = w.at(1) + ' ' + w.at(2);
            const QString status = w.at(0);
            const QString p = clinic->savePatient({{"name", name}});
            const QString id = clinic->book(
                p, QDateTime(QDate::currentDate(), QTime::fromString(w.at(3), "HH:mm")));
            if (status != "booked") clinic->arrive(id);
            if (status != "booked" && status != "arrived")
                clinic->db().update("cl_appointments", id, {{"status", status}});
            appts.insert(name, id);
        }
        auto* row = new QHBoxLayout(&window);
        stack = new NavStack;
        screen = new TodayScreen(*clinic, false);
        stack->push(screen);
        row->addWidget(stack, 1);
        window.resize(1366 - 240, 768);
        window.show();
        QApplication::setActiveWindow(&window);
        QTest::qWait(30);
    }

    [[nodiscard]] QueueCard* card(const QString& name) const {
        for (QueueCard* c : screen->findChildren<QueueCard*>())
            if (c->isVisible() && c->row().value("patient").toString() == name) return c;
        return nullptr;
    }
    // The patient whose card has the keyboard, or an empty text.
    [[nodiscard]] static QString focused() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* c = qobject_cast<QueueCard*>(w)) return c->row().value("patient").toString();
        return {};
    }
    [[nodiscard]] QString status(const QString& name) const {
        return clinic->db().find("cl_appointments", appts.value(name))->value("status").toString();
    }
    [[nodiscard]] QString echo() const {
        auto* pill = screen->findChild<kit::Pill*>("typedEcho");
        return pill && pill->isVisible() ? pill->text() : QString();
    }
    void focus(const QString& name) const {
        QueueCard* c = card(name);
        QVERIFY2(c, qPrintable(name));
        c->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focused(), name);
    }
    // The patient whose card the window gives the keyboard to when it is active again: the
    // headless platform leaves no window active once a menu or a dialog has closed.
    [[nodiscard]] QString windowFocus() const {
        for (QWidget* w = window.focusWidget(); w; w = w->parentWidget())
            if (auto* c = qobject_cast<QueueCard*>(w)) return c->row().value("patient").toString();
        return {};
    }
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    // The queue rebuilt after a change: no card of the old view is left.
    [[nodiscard]] bool rebuilt(const QPointer<QueueCard>& old) const {
        return old.isNull() && screen->live()->view()->isVisible();
    }
};

QMenu* shownMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace

class TestQueueKeys final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    void init() { testsupport::failOnWarnings(); }
    void cleanup() { ui::dropDialogsAndMenus(); }

    // The page shown: the first booked patient still to come has the keyboard, else the first
    // card of the first column that has one.
    void arrival_data() {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QString>("first");
        QTest::newRow("the first booked patient") << kDay << "رنا سليمان";
        QTest::newRow("nobody booked: the first card")
            << Plan{"arrived أحمد الحلبي 09:30", "done ليلى حداد 08:30"} << "أحمد الحلبي";
        QTest::newRow("only the seen") << Plan{"done ليلى حداد 08:30"} << "ليلى حداد";
    }
    void arrival() {
        QFETCH(Plan, plan);
        QFETCH(QString, first);
        Queue q(plan);
        QTRY_COMPARE(Queue::focused(), first);
    }

    // Coming back to the page (Esc from a file opened from a card, or F1 from another
    // module) finds the keyboard on the card it left.
    void backToThePage() {
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        Queue::press(Qt::Key_Down);
        QCOMPARE(Queue::focused(), QStringLiteral("إياد قاسم"));
        auto* file = new QWidget;
        q.stack->push(file);
        file->setFocus();
        QTRY_VERIFY(!q.screen->isVisible());
        QVERIFY(q.stack->pop());
        QTRY_COMPARE(Queue::focused(), QStringLiteral("إياد قاسم"));

        q.stack->hide();
        QApplication::focusWidget()->clearFocus();
        q.stack->show();
        QTRY_COMPARE(Queue::focused(), QStringLiteral("إياد قاسم"));
    }

    // Up and Down within a column, Home and End to its ends; Left goes to the column drawn
    // to the left of this one (in the right-to-left window: from "في الانتظار" to
    // "محجوزون لم يصلوا"), to the card nearest in height, passing empty columns; nothing
    // beyond the first or the last.
    void arrows_data() {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("down") << kDay << "رنا سليمان" << int(Qt::Key_Down) << "إياد قاسم";
        QTest::newRow("up") << kDay << "إياد قاسم" << int(Qt::Key_Up) << "رنا سليمان";
        QTest::newRow("up at the top") << kDay << "رنا سليمان" << int(Qt::Key_Up) << "رنا سليمان";
        QTest::newRow("down at the foot")
            << kDay << "يوسف عيسى" << int(Qt::Key_Down) << "يوسف عيسى";
        QTest::newRow("end") << kDay << "رنا سليمان" << int(Qt::Key_End) << "يوسف عيسى";
        QTest::newRow("home") << kDay << "مها العلي" << int(Qt::Key_Home) << "رنا سليمان";
        QTest::newRow("left: waiting to booked, same height")
            << kDay << "فاطمة الزين" << int(Qt::Key_Left) << "إياد قاسم";
        QTest::newRow("left: booked to seen")
            << kDay << "مها العلي" << int(Qt::Key_Left) << "ليلى حداد";
        QTest::newRow("right: booked to waiting")
            << kDay << "رنا سليمان" << int(Qt::Key_Right) << "أحمد الحلبي";
        QTest::newRow("right: waiting to the doctor's")
            << kDay << "فاطمة الزين" << int(Qt::Key_Right) << "سمير الخطيب";
        QTest::newRow("right of the first column")
            << kDay << "سمير الخطيب" << int(Qt::Key_Right) << "سمير الخطيب";
        QTest::newRow("left of the last column")
            << kDay << "ليلى حداد" << int(Qt::Key_Left) << "ليلى حداد";
        const Plan gap{"in_room سمير الخطيب 09:00", "booked رنا سليمان 10:00"};
        QTest::newRow("right passes the empty waiting column")
            << gap << "رنا سليمان" << int(Qt::Key_Right) << "سمير الخطيب";
        QTest::newRow("left passes it back")
            << gap << "سمير الخطيب" << int(Qt::Key_Left) << "رنا سليمان";
    }
    void arrows() {
        QFETCH(Plan, plan);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        Queue q(plan);
        QVERIFY(q.screen->isRightToLeft());
        q.focus(from);
        Queue::press(key);
        QCOMPARE(Queue::focused(), to);
    }

    // A long column scrolls to the card that takes the keyboard.
    void theFocusedCardIsInView() {
        Plan plan;
        for (int k = 0; k < 14; ++k)
            plan << QStringLiteral("booked مريض %1 %2:00").arg(k + 1).arg(8 + k, 2, 10, QChar('0'));
        Queue q(plan);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("مريض 1"));
        Queue::press(Qt::Key_End);
        QueueCard* last = q.card("مريض 14");
        QCOMPARE(Queue::focused(), QStringLiteral("مريض 14"));
        auto* area =
            qobject_cast<QScrollArea*>(last->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
        const QRect inView(last->mapTo(area->viewport(), QPoint()), last->size());
        QVERIFY(area->viewport()->rect().contains(inView));
    }

    // Space takes the card's one action. A booked patient marked arrived leaves his column:
    // the keyboard stays at his place, on the next booked patient, so that the next Space
    // marks that one; after the last, it follows him into the waiting column.
    void spaceMarksArrivedThenTheNext() {
        Queue q({"booked رنا سليمان 10:00", "booked إياد قاسم 10:30", "booked مها العلي 11:00"});
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        const QStringList order{"رنا سليمان", "إياد قاسم", "مها العلي"};
        for (int k = 0; k < order.size(); ++k) {
            const QPointer<QueueCard> old(q.card(order.at(k)));
            Queue::press(Qt::Key_Space);
            QCOMPARE(q.status(order.at(k)), QStringLiteral("arrived"));
            QTRY_VERIFY(q.rebuilt(old));
            const QString next = k + 1 < order.size() ? order.at(k + 1) : order.at(k);
            QTRY_COMPARE(Queue::focused(), next);
        }
        QCOMPARE(q.card("مها العلي")->row().value("status").toString(), QStringLiteral("arrived"));
        // The receptionist's next Space on a waiting patient sends him in.
        Queue::press(Qt::Key_Space);
        QCOMPARE(q.status("مها العلي"), QStringLiteral("in_room"));
    }

    // The ⋮ menu opens from the keyboard (the menu key or Shift+F10) and is worked with
    // arrows and Enter; the keyboard then stays at the card's place in its column.
    void menuByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuByKeys() {
        QFETCH(int, key);
        QFETCH(int, mods);
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        Queue::press(key, Qt::KeyboardModifiers(mods));
        QMenu* menu = shownMenu();
        QVERIFY(menu);
        for (int k = 0; k < 4 && !(menu->activeAction() &&
                                   menu->activeAction()->text() == QStringLiteral("لم يحضر"));
             ++k)
            QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("لم يحضر"));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(q.status("رنا سليمان"), QStringLiteral("no_show"));
        QTRY_VERIFY(!shownMenu());
        QTRY_COMPARE(q.windowFocus(), QStringLiteral("إياد قاسم"));
    }

    // Typing finds the first card whose name starts with the text (else holds it), in the
    // clinic's folding (hamza forms, ة and ه, Arabic-Indic digits), or whose file number is
    // the digits; Backspace mends the text; nothing found says so and leaves the keyboard.
    void typeToFind_data() {
        QTest::addColumn<QString>("typed"); // '\b' is Backspace
        QTest::addColumn<QString>("found"); // empty: the keyboard stays where it was
        QTest::addColumn<QString>("echo");
        QTest::newRow("a name's start") << "مه"
                                        << "مها العلي"
                                        << "مه";
        QTest::newRow("without its hamza") << "اياد"
                                           << "إياد قاسم"
                                           << "اياد";
        QTest::newRow("ه for ة") << "فاطمه"
                                 << "فاطمة الزين"
                                 << "فاطمه";
        QTest::newRow("inside a name") << "حداد"
                                       << "ليلى حداد"
                                       << "حداد";
        QTest::newRow("a start before an inside") << "ي"
                                                  << "يوسف عيسى"
                                                  << "ي";
        QTest::newRow("a file number") << "6"
                                       << "مها العلي"
                                       << "6";
        QTest::newRow("in Arabic-Indic digits") << "٧"
                                                << "يوسف عيسى"
                                                << "٧";
        QTest::newRow("Backspace mends a typo") << "يوز\bس"
                                                << "يوسف عيسى"
                                                << "يوس";
        QTest::newRow("nobody") << "ثامر"
                                << ""
                                << "ثامر · ليس في قائمة اليوم";
        QTest::newRow("no such file") << "42"
                                      << ""
                                      << "42 · ليس في قائمة اليوم";
    }
    void typeToFind() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(QString, echo);
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        for (const QChar c : typed) {
            if (c == '\b')
                Queue::press(Qt::Key_Backspace);
            else
                ui::type(QApplication::focusWidget(), QString(c));
        }
        QCOMPARE(Queue::focused(), found.isEmpty() ? QStringLiteral("رنا سليمان") : found);
        QCOMPARE(q.echo(), echo);
    }

    // A search looks first in the column it was started from, then in the others.
    void typingSearchesTheCardsColumnFirst_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("found");
        QTest::newRow("from the booked") << "رنا سليمان"
                                         << "نور بشار";
        QTest::newRow("from the waiting") << "أحمد الحلبي"
                                          << "نور فادي";
        QTest::newRow("from the done, which has none") << "ليلى حداد"
                                                       << "نور فادي";
    }
    void typingSearchesTheCardsColumnFirst() {
        QFETCH(QString, from);
        QFETCH(QString, found);
        Plan day = kDay;
        day << "arrived نور فادي 09:50"
            << "booked نور بشار 12:00";
        Queue q(day);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        q.focus(from);
        ui::type(QApplication::focusWidget(), QStringLiteral("نور"));
        QCOMPARE(Queue::focused(), found);
    }

    // The typed text counts while typing goes on; after a pause it is gone, and the next
    // letter starts a new search.
    void typedTextLapses() {
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        ui::type(QApplication::focusWidget(), QStringLiteral("مه"));
        QCOMPARE(Queue::focused(), QStringLiteral("مها العلي"));
        QTRY_COMPARE_WITH_TIMEOUT(q.echo(), QString(), 3000);
        ui::type(QApplication::focusWidget(), QStringLiteral("ف"));
        QCOMPARE(Queue::focused(), QStringLiteral("فاطمة الزين"));
        QCOMPARE(q.echo(), QStringLiteral("ف"));
    }

    // Ctrl+N opens the walk-in's picker; a name and Enter (or Down and Enter on the list)
    // take the patient, Enter on a name nobody has adds him; he is waiting, and his card
    // has the keyboard.
    void walkInByKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("created");
        QTest::newRow("a name and Enter") << "نور" << false << false;
        QTest::newRow("Down and Enter") << "نور" << true << false;
        QTest::newRow("a new patient") << "وافد من الباب" << false << true;
    }
    void walkInByKeys() {
        QFETCH(QString, typed);
        QFETCH(bool, down);
        QFETCH(bool, created);
        Queue q(kDay);
        const QString known = q.clinic->savePatient({{"name", QStringLiteral("نور الهدى")}});
        QVERIFY(!known.isEmpty());
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        Queue::press(Qt::Key_N, Qt::ControlModifier);
        QWidget* picker = nullptr;
        QTRY_VERIFY(picker = ui::shownTopLevel<QWidget>(QStringLiteral("patientPicker")));
        QTRY_VERIFY(QApplication::focusWidget() == picker->findChild<QLineEdit*>());
        ui::type(QApplication::focusWidget(), typed);
        if (down) Queue::press(Qt::Key_Down);
        Queue::press(Qt::Key_Return);
        const QString name = created ? typed : QStringLiteral("نور الهدى");
        if (created) {
            kit::FormDialog* editor = nullptr;
            QTRY_VERIFY(editor =
                            ui::shownTopLevel<kit::FormDialog>(QStringLiteral("patientDialog")));
            QTRY_VERIFY(editor->isAncestorOf(QApplication::focusWidget()));
            Queue::press(Qt::Key_Return, Qt::ControlModifier);
        }
        QTRY_VERIFY(!ui::shownTopLevel<QWidget>(QStringLiteral("patientPicker")));
        QTRY_COMPARE(q.windowFocus(), name);
        QCOMPARE(q.card(name)->row().value("status").toString(), QStringLiteral("arrived"));
        QCOMPARE(q.card(name)->row().value("source").toString(), QStringLiteral("walk_in"));
    }

    // The screen's keys work on its own page only, and the header's buttons name them.
    void keysBelongToThePage() {
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        QVERIFY(q.screen->findChild<QPushButton*>("walkIn")->toolTip().contains("Ctrl+N"));
        QVERIFY(q.screen->findChild<QPushButton*>("bookButton")->toolTip().contains("Ctrl+B"));
        QVERIFY(q.card("رنا سليمان")->toolTip().contains("Shift+F10"));
        QVERIFY(q.card("رنا سليمان")->accessibleDescription().contains(QStringLiteral("وصل")));

        Queue::press(Qt::Key_B, Qt::ControlModifier);
        QTRY_VERIFY(ui::shownTopLevel<kit::FormDialog>(QStringLiteral("bookDialog")));
        ui::shownTopLevel<kit::FormDialog>(QStringLiteral("bookDialog"))->reject();
        QTRY_VERIFY(!ui::shownTopLevel<kit::FormDialog>(QStringLiteral("bookDialog")));

        // A screen opened over the queue (a patient's file) is another page.
        auto* file = new QLineEdit;
        q.stack->push(file);
        file->setFocus();
        QTRY_VERIFY(!q.screen->isVisible());
        Queue::press(Qt::Key_N, Qt::ControlModifier);
        Queue::press(Qt::Key_B, Qt::ControlModifier);
        QTest::qWait(30);
        QVERIFY(!ui::shownTopLevel<QWidget>(QStringLiteral("patientPicker")));
        QVERIFY(!ui::shownTopLevel<kit::FormDialog>(QStringLiteral("bookDialog")));
        QCOMPARE(file->text(), QString());
    }

    // A rebuild the user did not cause (a booking or a change synchronised from another
    // workstation) keeps the keyboard on the same patient's card, wherever it now stands,
    // and an open menu open; the keyboard elsewhere stays there.
    void aRebuildKeepsTheKeyboard_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("at");
        QTest::newRow("another booking") << "book"
                                         << "إياد قاسم";
        QTest::newRow("his card sent in elsewhere") << "send in"
                                                    << "إياد قاسم";
        QTest::newRow("the keyboard on a header button") << "book"
                                                         << "";
    }
    void aRebuildKeepsTheKeyboard() {
        QFETCH(QString, change);
        QFETCH(QString, at);
        Queue q(kDay);
        QTRY_COMPARE(Queue::focused(), QStringLiteral("رنا سليمان"));
        QPushButton* walk = q.screen->findChild<QPushButton*>("walkIn");
        if (at.isEmpty()) {
            walk->setFocus();
        } else {
            q.focus(at);
            Queue::press(Qt::Key_F10, Qt::ShiftModifier);
            QVERIFY(shownMenu());
        }
        const QPointer<QMenu> menu(shownMenu());
        const QPointer<QueueCard> old(q.card("إياد قاسم"));
        if (change == "book")
            q.clinic->book(q.clinic->savePatient({{"name", QStringLiteral("هالة نصر")}}),
                           QDateTime(QDate::currentDate(), QTime(12, 0)));
        else
            q.clinic->db().update("cl_appointments", q.appts.value(at), {{"status", "in_room"}});
        QTRY_VERIFY(q.rebuilt(old));
        QTest::qWait(30);
        if (at.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), walk);
            return;
        }
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(shownMenu(), menu.data());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!shownMenu());
        QCOMPARE(Queue::focused(), at);
    }

    // A change that comes while a mouse button is held on a card waits for the button, and
    // the reminders panel stays in the shown view meanwhile; it moves into the new view.
    void aHeldCardWaitsAndKeepsTheReminders() {
        Queue q(kDay);
        QWidget* reminders = q.screen->findChild<QWidget*>("reminders");
        QVERIFY(reminders && reminders->isVisible());
        const QPointer<QueueCard> held(q.card("إياد قاسم"));
        QTest::mousePress(held, Qt::LeftButton, {}, QPoint(4, 4));
        q.clinic->book(q.clinic->savePatient({{"name", QStringLiteral("هالة نصر")}}),
                       QDateTime(QDate::currentDate(), QTime(12, 0)));
        QTRY_VERIFY(q.screen->live()->holding());
        QTest::qWait(200);
        QVERIFY(held);
        QVERIFY(q.screen->live()->view()->isAncestorOf(reminders));
        QVERIFY(reminders->isVisible());
        // Released outside the card, so that the card does not open the patient's file.
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(-50, -50));
        QTRY_VERIFY(q.rebuilt(held));
        QVERIFY(q.card(QStringLiteral("هالة نصر")));
        QVERIFY(q.screen->live()->view()->isAncestorOf(reminders));
        QVERIFY(reminders->isVisible());
    }
};

QTEST_MAIN(TestQueueKeys)
#include "tst_queue_keys.moc"

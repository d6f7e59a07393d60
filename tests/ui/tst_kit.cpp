// The component kit driven as a user would: typing into number and date inputs, the date
// picker's bounds, the form dialog's save flow, Live's newest-reload rule, confirm, toast
// and the display rules of cells, cards and drop-downs.
#include "ui_support.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoroTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

// Runs the kit's widgets for real: a test builds them, sends key and mouse events or calls the kit
// directly, then checks what is shown. Pickers, saves, reloads and answers finish in the event
// loop, so such results are awaited with the QTRY macros, while plain checks right after an event
// assert what has to be true at once. Slots ending in _data supply the rows for the test of the
// same name. The theme is applied once for the whole run; init and cleanup surround each row, so
// no window is carried over from one row to the next.
class TestKit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the widgets under test are built with the theme already
    // in place.
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt Test calls this before each data row as well as before each plain test, so the setting is
    // renewed for every run of a test body.
    void init() { testsupport::failOnWarnings(); }
    // By now the test body has returned and its stack widgets are gone, so this removes the
    // windows that are left. The list is a snapshot and deleting one window can delete another one
    // in it, such as a dialog owned by it. deleteLater keeps the pointers valid until the loop is
    // done.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        // Carries out the deletions now. No event loop turn follows before the next test, so
        // without this call the old windows would still exist when it starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void numberInput_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Five typed characters give five Latin ones: the digits are converted, and the Arabic
        // decimal sign becomes a point.
        QTest::newRow("arabic-indic digits and decimal sign") << QStringLiteral("١٢٫٥") << "12.5";
        QTest::newRow("persian digits") << QStringLiteral("۳۴") << "34";
        // The minus sign is dropped like the letters and the space, so a negative number can't be
        // typed: "a1-2 b" leaves 1 and 2.
        QTest::newRow("letters and signs dropped") << QStringLiteral("a1-2 b") << "12";
        // Only the second point is lost and typing goes on after it: 1 . 5 stays, the next point
        // is refused, and 2 is appended to give 1.52.
        QTest::newRow("second point refused") << QStringLiteral("1.5.2") << "1.52";
    }
    // The text goes in through the line edit as typed input and not through setText, because the
    // rules concern what a user types.
    void numberInput() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        kit::FieldOptions options;
        options.number = true;
        kit::Field field(QStringLiteral("السعر"), options);
        field.show();
        ui::type(field.lineEdit(), typed);
        QCOMPARE(field.text(), shown);
    }

    void dateInput_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Month and day are not padded while the user types; the two-digit form comes from picking
        // a date, as datePickerBounds checks.
        QTest::newRow("slashes become dashes") << "2024/3/7"
                                               << "2024-3-7";
        QTest::newRow("arabic-indic digits") << QStringLiteral("٢٠٢٤/٠٣/٠٧") << "2024-03-07";
        // A full date has ten characters (4 + 1 + 2 + 1 + 2), so the final 1 finds no room and the
        // first ten stay as they were.
        QTest::newRow("eleventh character refused") << "2024-03-071"
                                                    << "2024-03-07";
        // An unfinished date is left as it is: without the x, the remaining seven characters are
        // shown and nothing is completed or cleared.
        QTest::newRow("letters dropped") << "20x24-01"
                                         << "2024-01";
    }
    void dateInput() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        kit::DateField field(QStringLiteral("التاريخ"));
        field.show();
        // The focus is given from code because a first click into the unfocused input would open
        // the picker instead of letting the text in.
        field.lineEdit()->setFocus();
        ui::type(field.lineEdit(), typed);
        QCOMPARE(field.text(), shown);
    }

    // The expected days are counted from the current year, so they move along with the calendar.
    // In 2025, for example, 1890 opens on 1925-01-01 and 2999 opens on 2030-01-01.
    void datePickerBounds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("opensOn");
        const int year = QDate::currentDate().year();
        QTest::newRow("before the earliest") << "1890-01-01" << QDate(year - 100, 1, 1);
        QTest::newRow("after the latest") << "2999-01-01" << QDate(year + 5, 1, 1);
        QTest::newRow("inside the range") << "2020-05-17" << QDate(2020, 5, 17);
        QTest::newRow("no date opens today") << "" << QDate::currentDate();
    }
    void datePickerBounds() {
        QFETCH(QString, text);
        QFETCH(QDate, opensOn);
        QString changed;
        kit::DateFieldOptions options;
        // Keeps the last text reported by the field. The string is declared before the field, so
        // it outlives the callback that refers to it.
        options.onChanged = [&changed](const QString& t) { changed = t; };
        kit::DateField field(QStringLiteral("تاريخ الميلاد"), options);
        field.setText(text);
        field.show();
        QTest::mouseClick(field.calendarButton(), Qt::LeftButton);
        // The picker opens from the event loop and not within the click, so it has to be awaited
        // before its calendar can be looked up.
        QTRY_VERIFY_WITH_TIMEOUT(field.picker() != nullptr, 2000);
        auto* calendar = field.picker()->findChild<QCalendarWidget*>();
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), opensOn);
        // A second request while the picker is open is ignored.
        QDialog* first = field.picker();
        // Comparing the dialog pointers shows that the second call neither replaced the open
        // picker nor put another one in its place.
        field.pick();
        QCOMPARE(field.picker(), first);
        // Picking writes the date with two-digit month and day.
        field.picker()->accept();
        // The calendar was not touched, so accepting writes the day it opened on. A text out of
        // range is thereby replaced: in 2025, 1890-01-01 becomes 1925-01-01. The callback and the
        // field have to agree on the result.
        QTRY_COMPARE_WITH_TIMEOUT(changed, opensOn.toString("yyyy-MM-dd"), 2000);
        QCOMPARE(field.text(), changed);
    }

    // The first click into an unfocused date input opens the picker; once the input has the
    // focus, a click lets the user type.
    void dateFieldOpensOnFirstClick() {
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        // A second input that can hold the focus, so that the date input starts without it and the
        // click below counts as the first.
        auto* other = new QLineEdit(&window);
        col->addWidget(other);
        auto* field = new kit::DateField(QStringLiteral("التاريخ"), {}, &window);
        col->addWidget(field);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus steps
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QLineEdit* input = field->findChild<QLineEdit*>();
        // The end away from the calendar button (which sits at the right edge).
        const QPoint inside(12, input->height() / 2);
        QTest::mouseClick(input, Qt::LeftButton, {}, inside);
        QTRY_VERIFY_WITH_TIMEOUT(field->picker() != nullptr, 2000);
        // Closes the picker without choosing a date. The next wait matters because picker() has to
        // be null again before the second click can show anything.
        field->picker()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(field->picker() == nullptr, 2000);
        // The focus is back in the input (as after typing or a picked date).
        window.activateWindow();
        // Closing the dialog may leave the window inactive for a moment, and hasFocus() would stay
        // false until it is active again.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        input->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(input->hasFocus());
        QTest::mouseClick(input, Qt::LeftButton, {}, inside);
        // The picker opens with a delay, so checking at once would pass even if it were about to
        // appear. The pause gives it time to show up.
        QTest::qWait(100);
        QVERIFY(field->picker() == nullptr);
    }

    // Two Ctrl+Enter presses arrive while one save takes 150 ms. The second one has to be ignored
    // because the dialog is already busy, otherwise the same patient would be saved twice.
    void formDialogSavesOnce() {
        int saves = 0;
        kit::Field* name = new kit::Field(QStringLiteral("الاسم"));
        kit::FormDialog dialog(QStringLiteral("مريض جديد"), {name},
                               [&saves]() -> QCoro::Task<std::optional<QString>> {
                                   // Counted before the first suspension, so a second save would
                                   // be noticed even while it is still sleeping.
                                   ++saves;
                                   co_await QCoro::sleepFor(150ms);
                                   // An empty optional means that the save succeeded: the dialog
                                   // then closes as accepted. A text would be shown as an error
                                   // instead.
                                   co_return std::nullopt;
                               });
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        name->lineEdit()->setFocus();
        ui::type(name->lineEdit(), QStringLiteral("سلمى"));
        QTest::keyClick(name->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(name->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
        // Checked without returning to the event loop, which shows that the key press itself sets
        // the busy state. Were it set later, the second press could still get through.
        QVERIFY(dialog.busy());
        QVERIFY(!dialog.saveButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 3000);
        QCOMPARE(saves, 1);
        QVERIFY(!dialog.isVisible());
    }

    // A save can fail in two ways, by returning a text or by throwing, and both have to end in the
    // same state of the dialog.
    void formDialogKeepsInputOnError_data() {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("shown");
        QTest::newRow("returned text") << false << QStringLiteral("الاسم مطلوب.");
        // The exception below carries the prefix "Exception: ", and the expected text is without
        // it: the dialog shows just the part meant for the user.
        QTest::newRow("failure") << true << QStringLiteral("تعذّر الحفظ");
    }
    void formDialogKeepsInputOnError() {
        QFETCH(bool, throws);
        QFETCH(QString, shown);
        auto* name = new kit::Field(QStringLiteral("الاسم"));
        kit::FormDialog dialog(QStringLiteral("مريض جديد"), {name},
                               [throws]() -> QCoro::Task<std::optional<QString>> {
                                   // After this suspension the code reads throws, which lives in
                                   // the lambda object and not in the coroutine's frame. The
                                   // callable therefore has to stay alive until the save has
                                   // ended.
                                   co_await QCoro::sleepFor(10ms);
                                   if (throws) throw std::runtime_error("Exception: تعذّر الحفظ");
                                   co_return QStringLiteral("الاسم مطلوب.");
                               });
        dialog.show();
        ui::type(name->lineEdit(), QStringLiteral("سلمى"));
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        // This wait means something only if the click has already made the dialog busy. It ends
        // when the save has returned or thrown.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 2000);
        QCOMPARE(dialog.error(), std::optional<QString>(shown));
        auto* box = dialog.findChild<kit::ErrorBox*>();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->message(), shown);
        // A failed save costs the user nothing: the dialog stays open with the typed name, and the
        // save button works again for another try.
        QVERIFY(dialog.isVisible());
        QCOMPARE(name->text(), QStringLiteral("سلمى"));
        QVERIFY(dialog.saveButton()->isEnabled());
    }

    // Load 1 takes 50 ms and shows 1. Load 2 takes 400 ms, and load 3 starts during it and answers
    // after 50 ms. The view has to go from 1 to 3 and stay there when the older load 2 finally
    // ends.
    void liveShowsOnlyNewestReload() {
        ui::TestDesk d;
        LocalDb& db = d->db();
        // Each load answers its own number after a delay; the first load is the slowest.
        int started = 0;
        auto* live = new kit::Live<int>(
            db,
            [&started](const QVariantList&) -> QCoro::Task<int> {
                // The number is taken before the suspension and kept in the coroutine's frame.
                // When load 2 wakes up, started is already 3, so returning started would make the
                // outdated answer look like the new one.
                const int mine = ++started;
                co_await QCoro::sleepFor(mine == 2 ? 400ms : 50ms);
                co_return mine;
            },
            [](const int& value) { return new QLabel(QString::number(value)); });
        live->show();
        QTRY_COMPARE_WITH_TIMEOUT(live->data(), std::optional<int>(1), 2000);
        // Notifications of one turn of the event loop merge into one reload: let load 2
        // start before the next change.
        db.touch(); // load 2: slow
        QTRY_COMPARE_WITH_TIMEOUT(started, 2, 2000);
        db.touch(); // load 3: fast
        QTRY_COMPARE_WITH_TIMEOUT(live->data(), std::optional<int>(3), 2000);
        QTest::qWait(500); // load 2 ends now and must be dropped
        QCOMPARE(live->data(), std::optional<int>(3));
        QCOMPARE(qobject_cast<QLabel*>(live->view())->text(), QStringLiteral("3"));
        // Same dependencies keep the data; new ones reload.
        const int before = started;
        // The dependencies were empty from the start, so setting an empty list again is no change
        // and starts no load.
        live->setDeps({});
        QCOMPARE(started, before);
        live->setDeps({QStringLiteral("x")});
        // Unlike touch(), new dependencies start their load within the call, so the count is
        // checked without a wait.
        QCOMPARE(started, before + 1);
        // Load 4, started by the new dependencies, is still in its 50 ms sleep here, so the widget
        // is destroyed with a load under way. The database belongs to d and outlives the widget.
        delete live;
    }

    // A change that arrives while the user works in the shown view (a menu or a dialog opened
    // from it, a mouse button held on it) waits: the menu, the dialog and the drag stay, and
    // the newest data shows once the user lets go.
    void liveHoldsTheViewInUse_data() {
        QTest::addColumn<QString>("use");
        QTest::newRow("menu") << "menu";
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("mouse held") << "mouse";
    }
    void liveHoldsTheViewInUse() {
        QFETCH(QString, use);
        ui::TestDesk d;
        LocalDb& db = d->db();
        // Captured by reference and read at each load, so the test decides what the next reload
        // finds by setting it before touch().
        int value = 1;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* live = new kit::Live<int>(
            db, [&value](const QVariantList&) -> QCoro::Task<int> { co_return value; },
            [](const int& v) {
                auto* b = new QPushButton(QString::number(v));
                b->setObjectName(QStringLiteral("shown"));
                return b;
            });
        column->addWidget(live);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* first = qobject_cast<QPushButton*>(live->view());
        QVERIFY(first);
        // The menu and the dialog are children of the shown button and go away with it, which a
        // QPointer notices. Null also stands for the mouse case, where no extra widget is open.
        QPointer<QWidget> inUse;
        if (use == "menu") {
            auto* menu = new QMenu(first);
            menu->addAction(QStringLiteral("فاتورة"));
            menu->popup(first->mapToGlobal(QPoint(0, first->height())));
            inUse = menu;
        } else if (use == "dialog") {
            auto* dialog = new QDialog(first);
            dialog->show();
            inUse = dialog;
        } else {
            // Pressed and not yet released, so the button counts as held until the release further
            // down.
            QTest::mousePress(first, Qt::LeftButton);
        }
        if (inUse) QTRY_VERIFY_WITH_TIMEOUT(inUse->isVisible(), 2000);

        value = 2;
        db.touch();
        // The data moves on while the view waits, so data() may be ahead of what is shown. Waiting
        // for 2 also makes sure that the next change causes a load of its own.
        QTRY_COMPARE_WITH_TIMEOUT(live->data(), std::optional<int>(2), 2000);
        value = 3;
        db.touch();
        QTRY_COMPARE_WITH_TIMEOUT(live->data(), std::optional<int>(3), 2000);
        // A rebuild that comes late would replace the button during this pause and fail the checks
        // below.
        QTest::qWait(300);
        QVERIFY(live->holding());
        QCOMPARE(live->view(), first);
        if (inUse) QVERIFY(inUse->isVisible());

        // Lets go in the way that fits the case: hiding the menu or dialog, or releasing the
        // mouse.
        if (inUse)
            inUse->hide();
        else
            QTest::mouseRelease(first, Qt::LeftButton);
        // The old button may be destroyed by now, so only its address is compared. The new one
        // shows 3 and not 2: the changes held back lead to the newest value.
        QTRY_VERIFY_WITH_TIMEOUT(live->view() != first, 2000);
        QCOMPARE(qobject_cast<QPushButton*>(live->view())->text(), QStringLiteral("3"));
        QVERIFY(!live->holding());
    }

    void confirmAnswers_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("enter confirms") << int(Qt::Key_Return) << true;
        QTest::newRow("escape declines") << int(Qt::Key_Escape) << false;
    }
    void confirmAnswers() {
        QFETCH(int, key);
        QFETCH(bool, answer);
        QWidget host;
        host.show();
        // Empty means that no answer has come yet. A plain bool starting as false couldn't tell
        // that from a declined question.
        std::optional<bool> got;
        // Delivers the answer to the lambda once the user has decided. The test itself goes on at
        // once and plays the user.
        QCoro::connect(kit::confirm(&host, "t", "b", QStringLiteral("متابعة")), &host,
                       [&got](bool a) { got = a; });
        QTRY_VERIFY_WITH_TIMEOUT(host.findChild<QDialog*>("confirmDialog"), 2000);
        auto* ok = host.findChild<QPushButton*>("confirmOk");
        QTRY_VERIFY_WITH_TIMEOUT(ok->hasFocus(), 2000);
        // The key goes to whatever has the focus and not to a chosen button, so the row also
        // checks where confirm puts the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 2000);
        QCOMPARE(*got, answer);
    }

    // A destructive question keeps the focus and Enter on "إلغاء" and paints its OK button
    // red; Tab then Space is needed to confirm it.
    void confirmDangerStartsSafe() {
        QWidget host;
        host.show();
        std::optional<bool> got;
        // The last argument makes the question a destructive one. Without it the focus starts on
        // the OK button, as confirmAnswers shows.
        QCoro::connect(kit::confirm(&host, "t", "b", QStringLiteral("فك الربط"), true), &host,
                       [&got](bool a) { got = a; });
        QTRY_VERIFY_WITH_TIMEOUT(host.findChild<QDialog*>("confirmDialog"), 2000);
        auto* cancel = host.findChild<QPushButton*>("confirmCancel");
        auto* ok = host.findChild<QPushButton*>("confirmOk");
        QVERIFY(theme::buttonKind(ok) == kit::ButtonKind::Danger);
        QVERIFY(!ok->isDefault());
        // In a dialog Enter presses the default button, while Space presses the focused one. Both
        // have to be the cancel button at the start so that neither key confirms.
        QVERIFY(cancel->isDefault());
        QTRY_VERIFY_WITH_TIMEOUT(cancel->hasFocus(), 2000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 2000);
        QCOMPARE(*got, false);
    }

    void toastReplacesTheShowingOne() {
        QWidget window;
        window.resize(900, 600);
        window.show();
        kit::toast(&window, QStringLiteral("أول"));
        kit::toast(&window, QStringLiteral("ثاني"), true);
        // A replaced toast may still be waiting for its deferred deletion. Running that now leaves
        // just the toasts that really remain to be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto shown = window.findChildren<QWidget*>("toast", Qt::FindDirectChildrenOnly);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->findChild<QLabel*>("toastText")->text(), QStringLiteral("ثاني"));
    }

    void dirOfText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dir");
        QTest::newRow("latin drug with dose") << "Amoxicillin 500 mg" << int(Qt::LeftToRight);
        QTest::newRow("arabic name") << QStringLiteral("باراسيتامول") << int(Qt::RightToLeft);
        QTest::newRow("phone") << "0933 123 456" << int(Qt::LeftToRight);
        // The text begins with Latin letters and still runs from right to left, so Arabic later in
        // the text outweighs the first letter. Digits alone, as in the phone row, stay left to
        // right.
        QTest::newRow("mixed") << QStringLiteral("Panadol شراب") << int(Qt::RightToLeft);
    }
    void dirOfText() {
        QFETCH(QString, text);
        QFETCH(int, dir);
        QCOMPARE(int(kit::dirOf(text)), dir);
    }

    // The brand accent leaves the number in the normal ink colour, while the warning accent
    // colours the number itself.
    void statCardValueColour() {
        QCOMPARE(kit::StatCard("a", "1", "x", theme::brand).valueColor(), theme::ink);
        QCOMPARE(kit::StatCard("a", "1", "x", theme::warning).valueColor(), theme::warning);
    }

    // A token layout sets its items apart by the spacing token and holds them inside its
    // insets, a fixed gap included; top and bottom differ so a swapped order shows.
    void tokenLayouts_data() {
        QTest::addColumn<bool>("vertical");
        QTest::newRow("vbox") << true;
        QTest::newRow("hbox") << false;
    }
    void tokenLayouts() {
        QFETCH(bool, vertical);
        using theme::Space;
        QWidget w;
        // Given as left, top, right, bottom, the order QMargins uses: 16, 8, 24 and 4. All four
        // differ, so two swapped sides can't go unnoticed.
        const kit::Insets insets{Space::L, Space::S, Space::XL, Space::XS};
        QBoxLayout* box = vertical ? static_cast<QBoxLayout*>(kit::vbox(&w, Space::M, insets))
                                   : kit::hbox(&w, Space::M, insets);
        QWidget* items[3];
        for (int i = 0; i < 3; ++i) {
            items[i] = new QWidget(&w);
            items[i]->setFixedSize(20, 20);
            box->addWidget(items[i], 0, Qt::AlignTop | Qt::AlignLeft);
            // The gap follows the second item, so it widens just the distance between the second
            // and the third.
            if (i == 1) kit::gap(box, Space::Tight);
        }
        // Takes up the rest of the 300 pixels, so the items stay packed at the start edge instead
        // of being spread out.
        box->addStretch(1);
        w.resize(300, 300);
        // The widget is never shown, so the layout has to be run by hand before positions can be
        // read.
        box->activate();
        QCOMPARE(box->contentsMargins(), QMargins(16, 8, 24, 4));
        // Along the line from its start edge (the right one in a mirrored row).
        const auto along = [vertical, &w](QWidget* item) {
            if (vertical) return item->y();
            // right() is x + width - 1, so a mirrored row gives one more than the true distance.
            // That cancels out because only differences between items are compared.
            return w.isRightToLeft() ? w.width() - item->geometry().right() : item->x();
        };
        if (vertical) QCOMPARE(items[0]->y(), 8);
        QCOMPARE(along(items[1]) - along(items[0]), 20 + 12);
        QCOMPARE(along(items[2]) - along(items[1]), 20 + 12 + 6); // the gap adds to the spacing
    }

    // A multi-line field starts every paragraph at the right in the right-to-left window:
    // Arabic, one opening with a number or a Latin drug name, and an empty last line.
    void multiLineFieldsStartAtTheRight() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto* col = new QVBoxLayout(&window);
        kit::FieldOptions options;
        options.lines = 4;
        auto* field = new kit::Field(QStringLiteral("الشكوى"), options);
        col->addWidget(field);
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The final line break opens a fourth, empty paragraph, which has to start at the right
        // like the three with text.
        field->setText(
            QStringLiteral("ألم في الأسنان\n38.5 حرارة منذ يومين\nAmoxicillin 500 mg\n"));
        QTextDocument* doc = field->textArea()->document();
        const qreal right = field->textArea()->viewport()->width() - doc->documentMargin();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            // The first line is enough, as the alignment applies to the whole paragraph. The line
            // exists only once the text has been laid out, hence the wait for the exposed window.
            QTextLine line = block.layout()->lineAt(0);
            QVERIFY(line.isValid());
            // The text's right edge where the alignment put it: the rightmost cursor place.
            qreal end = line.cursorToX(0);
            // In text of mixed direction the last cursor place need not be the rightmost, so each
            // one is tried. An empty paragraph skips the loop and keeps place 0.
            for (int at = 1; at <= block.text().size(); ++at)
                end = qMax(end, line.cursorToX(at));
            // Within a glyph of the edge (a number's cursor places fall between its digits).
            QVERIFY2(end > right - 12 && end <= right + 1,
                     qPrintable(block.text() + QStringLiteral(" ends at ") + QString::number(end) +
                                QStringLiteral(" of ") + QString::number(right)));
        }
    }

    // Enter on a focused button presses it on a screen as in a dialog (Qt presses only in
    // dialogs), for the kit's buttons and busy buttons alike.
    void enterPressesTheFocusedButton() {
        // A plain widget and not a QDialog, because in a dialog Qt itself would answer Enter and
        // the kit's part would not be tested.
        QWidget screen;
        auto* col = new QVBoxLayout(&screen);
        auto* plain = kit::button(QStringLiteral("حجز موعد"), kit::ButtonKind::Outlined);
        auto* busy = new kit::BusyButton(QStringLiteral("دخول"), kit::ButtonKind::Filled);
        col->addWidget(plain);
        col->addWidget(busy);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        for (QPushButton* b : {plain, static_cast<QPushButton*>(busy)}) {
            QSignalSpy clicked(b, &QPushButton::clicked);
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Return);
            // Exactly one click: Enter has to work, but not be handled twice.
            QCOMPARE(clicked.count(), 1);
        }
    }

    void dropdownUnknownValueShowsNone() {
        const QList<QPair<QString, QString>> kinds{{"consultation", QStringLiteral("معاينة")},
                                                   {"lab", QStringLiteral("تحليل")}};
        QString chosen;
        kit::Dropdown unknown(QStringLiteral("النوع"), QStringLiteral("surgery"), kinds,
                              [&chosen](const QString& k) { chosen = k; });
        // A stored value missing from the list selects nothing, and value() is empty too. Falling
        // back to the first entry would pass off "surgery" as a consultation.
        QCOMPARE(unknown.combo()->currentIndex(), -1);
        QVERIFY(!unknown.value());
        kit::Dropdown known(QStringLiteral("النوع"), QStringLiteral("lab"), kinds,
                            [&chosen](const QString& k) { chosen = k; });
        QCOMPARE(known.combo()->currentText(), QStringLiteral("تحليل"));
        // Stands for the user choosing the first entry; QComboBox does not send activated when the
        // index is set from code. The callback receives the key and not the Arabic label.
        Q_EMIT known.combo()->activated(0);
        QCOMPARE(chosen, QStringLiteral("consultation"));
    }
};

// Creates a QApplication, which the widgets here need.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"

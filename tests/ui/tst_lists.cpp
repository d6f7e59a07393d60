// Lists and self-reloading views driven as a user would: the painted list's columns, its
// rows read from data or from cell widgets, pointer, click and keys, the empty view; and
// Live's reload rules (one reload per burst, none while hidden, the failed first load, the
// scroll position and selection kept).
#include "test_support.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QCoroTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Only id and name follow firstId; phone, balance and status follow the position k. Row 2 of
// patients(3) is p2 with the phone "0944 555 2", balance "1000" and status 0, while odd rows have
// no phone and status 1. With another firstId, the same id may therefore come with other values.
Rows patients(int count, int firstId = 0) {
    Rows rows;
    for (int k = 0; k < count; ++k)
        rows << Row{{"id", QStringLiteral("p%1").arg(firstId + k)},
                    {"name", QStringLiteral("مريض %1").arg(firstId + k)},
                    {"phone", k % 2 ? QString() : QStringLiteral("0944 555 %1").arg(k)},
                    {"balance", QString::number(k * 500)},
                    {"status", k % 2}};
    return rows;
}

// Shows three ways to fill a column: by key, by a function, and with a second line under the text.
// The balance has a fixed width of 120, and the other two share what is left.
QList<kit::Col> columns() {
    return {kit::Col(QStringLiteral("المريض"), 3)
                .reads("name")
                .withSub([](const Row& r) { return r.value("phone").toString(); })
                .strong(),
            kit::Col(QStringLiteral("الحالة"))
                .reads([](const Row& r) {
                    return r.value("status").toInt() ? QStringLiteral("وصل")
                                                     : QStringLiteral("حجز");
                })
                .asPill([](const Row& r) {
                    // Has to test the status in the same way as the text above, or a pill would
                    // show one state in the colour of the other.
                    return r.value("status").toInt() ? theme::success : theme::brand;
                }),
            kit::Col(QStringLiteral("الرصيد"), 1, true, 120).reads("balance")};
}

// A role without a value gives an empty string, so comparing with QString() also covers cells that
// have no such text.
QString textAt(const kit::DataList& list, int row, int column, int role = Qt::DisplayRole) {
    return list.model()->index(row, column).data(role).toString();
}

// The point is in viewport coordinates, so events that use it go to the viewport and not to the
// list. The row has to be scrolled into view.
QPoint rowCentre(const kit::DataList& list, int row) {
    const kit::RowsView* v = list.view();
    return QPoint(v->viewport()->width() / 2, v->rowViewportPosition(row) + v->rowHeight(row) / 2);
}

// A database of its own for each test, in a temporary directory.
struct Db {
    // Declared before db because the path is built from it. Members are destroyed in reverse
    // order, so the database goes before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db = LocalDb::openAt(dir.filePath("t.db"));
};

} // namespace

// Tests a list in three layers: the arithmetic of column widths, the model's texts and roles, and
// the shown view under real pointer and key events. The tests of Live then wrap labels or such
// lists in a view that reloads when the database is touched. Their load functions count calls in a
// local variable, which shows how many reloads took place, and short pauses after a count make
// sure that no further one follows. Captured locals are declared before the Live widget so that
// they outlive it.
class TestLists final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        // Applies to the whole application, so the lists here are laid out mirrored. columnSpans
        // doesn't depend on it, since the direction is passed as an argument.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void init() { testsupport::failOnWarnings(); }
    void cleanup() {
        // Windows still left after the test are only marked here and deleted by the call below, so
        // a window that takes another one with it leaves no bad pointer in this list.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void columnSpans_data() {
        QTest::addColumn<QList<int>>("fixed"); // -1: one share, -2: two shares
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QList<int>>("xs");
        QTest::addColumn<QList<int>>("widths");
        // 400 - 32 side - 24 gaps = 344; the fixed 120 leaves 224 for three shares.
        QTest::newRow("shares and a fixed column")
            << QList<int>{-2, -1, 120} << 400 << false << QList<int>{16, 177, 264}
            << QList<int>{149, 75, 120};
        // Each x is mirrored as width - x - column width: 400 - 16 - 149 = 235, 400 - 177 - 75 =
        // 148 and 400 - 264 - 120 = 16. The widths stay the same.
        QTest::newRow("mirrored") << QList<int>{-2, -1, 120} << 400 << true
                                  << QList<int>{235, 148, 16} << QList<int>{149, 75, 120};
        // One column has no gap beside it, so just the two sides of 16 are taken off: 100 - 32 =
        // 68.
        QTest::newRow("one column")
            << QList<int>{-1} << 100 << true << QList<int>{16} << QList<int>{68};
    }
    void columnSpans() {
        QFETCH(QList<int>, fixed);
        QFETCH(int, width);
        QFETCH(bool, rtl);
        QFETCH(QList<int>, xs);
        QFETCH(QList<int>, widths);
        QList<kit::Col> cols;
        // Turns the numbers of the table into columns: -2 becomes a column with two shares, and
        // 120 one with that fixed width.
        for (int f : fixed)
            cols << (f < 0 ? kit::Col("c", -f) : kit::Col("c", 1, false, f));
        const QList<kit::Span> spans = kit::columnSpans(cols, width, rtl);
        QList<int> gotX, gotW;
        for (const kit::Span& s : spans) {
            gotX << s.x;
            gotW << s.width;
        }
        QCOMPARE(gotX, xs);
        // Three shares of 224 pixels are 149.33 and 74.67 for the first two columns. Rounded to
        // 149 and 75 they still add up to 224, so no pixel is lost.
        QCOMPARE(gotW, widths);
    }

    // Rows given as data and rows given as cell widgets show the same texts.
    void rowsFromDataAndFromCells_data() {
        QTest::addColumn<bool>("fromCells");
        QTest::newRow("data") << false;
        QTest::newRow("cell widgets") << true;
    }
    void rowsFromDataAndFromCells() {
        QFETCH(bool, fromCells);
        const Rows rows = patients(3);
        std::unique_ptr<kit::DataList> list;
        // Builds the cells from the same rows as the other branch, so one set of checks fits both.
        // The columns of this branch carry no reading functions, as the texts come from the
        // widgets.
        if (fromCells) {
            QList<kit::DataList::Cells> cells;
            for (const Row& r : rows)
                cells << kit::DataList::Cells{
                    kit::cellText(r.value("name").toString(), true, r.value("phone").toString()),
                    new kit::Pill(r.value("status").toInt() ? QStringLiteral("وصل")
                                                            : QStringLiteral("حجز"),
                                  r.value("status").toInt() ? theme::success : theme::brand),
                    kit::label(r.value("balance").toString(), QFont(), theme::ink)};
            list = std::make_unique<kit::DataList>(
                QList<kit::Col>{kit::Col(QStringLiteral("المريض"), 3),
                                kit::Col(QStringLiteral("الحالة")),
                                kit::Col(QStringLiteral("الرصيد"), 1, true, 120)},
                cells, [](int) {}, nullptr);
        } else {
            list = std::make_unique<kit::DataList>(
                columns(), rows, [](int) {}, nullptr);
        }
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(textAt(*list, 0, 0), QStringLiteral("مريض 0"));
        QCOMPARE(textAt(*list, 0, 0, kit::SubRole), QStringLiteral("0944 555 0"));
        // Row 1 is odd and has no phone, so its second line is empty.
        QCOMPARE(textAt(*list, 1, 0, kit::SubRole), QString());
        QVERIFY(list->model()->index(0, 0).data(kit::BoldRole).toBool());
        QCOMPARE(textAt(*list, 1, 1), QStringLiteral("وصل"));
        QVERIFY(list->model()->index(1, 1).data(kit::PillRole).toBool());
        QCOMPARE(list->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(),
                 theme::success);
        // Row 2 has the balance 2 * 500. The column was given no pill, which the next check
        // confirms.
        QCOMPARE(textAt(*list, 2, 2), QStringLiteral("1000"));
        QVERIFY(!list->model()->index(2, 2).data(kit::PillRole).toBool());
        // The cell widgets were read, not kept: the list is one view.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Says something for the cell widget row only, since the list built from data had no such
        // widgets to begin with.
        QVERIFY(list->findChildren<kit::Pill*>().isEmpty());
        QVERIFY(list->findChildren<QWidget*>(QStringLiteral("cellText")).isEmpty());
    }

    // A cell widget that is neither text nor a pill (a button) stays a widget over its cell.
    void otherCellWidgetsStayOverTheirCell() {
        auto* button = new QPushButton(QStringLiteral("طباعة"));
        kit::DataList list(
            {kit::Col(QStringLiteral("المريض")), kit::Col(QStringLiteral("إجراء"))},
            QList<kit::DataList::Cells>{{kit::cellText(QStringLiteral("سلمى")), button}},
            [](int) {}, nullptr);
        list.resize(500, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(button->isVisible());
        // visualRect answers in viewport coordinates, while the button may have another parent.
        // Its centre is therefore taken through global coordinates into the viewport before the
        // two are compared.
        const QRect cell = list.view()->visualRect(list.model()->index(0, 1));
        const QPoint centre =
            list.view()->viewport()->mapFromGlobal(button->mapToGlobal(button->rect().center()));
        QVERIFY(cell.contains(centre));
        // The text cell beside the button is still read into the model: each cell is judged by
        // itself, and one real widget doesn't change how the others are handled.
        QCOMPARE(textAt(list, 0, 0), QStringLiteral("سلمى"));
    }

    void pointerClickAndKeys() {
        // Filled by the callback given to the constructor, and the next list by the rowActivated
        // signal. Both have to report the same activations in the same order.
        QList<int> taps;
        QList<QString> activated;
        kit::DataList list(
            columns(), patients(5), [&taps](int i) { taps << i; }, nullptr);
        connect(&list, &kit::DataList::rowActivated, this,
                [&activated](int, const Row& r) { activated << r.value("id").toString(); });
        list.resize(700, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QWidget* port = list.view()->viewport();

        // Hover tints the row under the pointer and only that row.
        QTest::mouseMove(port, rowCentre(list, 1));
        QTRY_COMPARE(list.view()->hoveredRow(), 1);
        const QImage shot = list.grab().toImage();
        // Reads the background colour of a row from the picture. The picture shows the whole list,
        // so the point is mapped from the viewport to the list. It lies 3 pixels below the row's
        // top edge, away from the text in the middle.
        const auto pixel = [&](int row) {
            const QPoint at = port->mapTo(
                &list, QPoint(port->width() / 2 + 20, list.view()->rowViewportPosition(row) + 3));
            return shot.pixelColor(at);
        };
        QCOMPARE(pixel(1), theme::tinted);
        QCOMPARE(pixel(2), theme::white);

        // A click activates the row with its data.
        QTest::mouseClick(port, Qt::LeftButton, {}, rowCentre(list, 3));
        QCOMPARE(taps, QList<int>{3});
        QCOMPARE(activated, QList<QString>{QStringLiteral("p3")});
        QCOMPARE(list.view()->selectedRow(), 3);

        // Up and down move the selection; Enter and Return activate it.
        list.view()->setFocus();
        // Starts from the row selected by the click: down goes from 3 to 4, the last of the five
        // rows, and Return activates it. Two steps up then lead to 2, which Enter activates.
        QTest::keyClick(list.view(), Qt::Key_Down);
        QCOMPARE(list.view()->selectedRow(), 4);
        QTest::keyClick(list.view(), Qt::Key_Return);
        QTest::keyClick(list.view(), Qt::Key_Up);
        QTest::keyClick(list.view(), Qt::Key_Up);
        QTest::keyClick(list.view(), Qt::Key_Enter);
        // Passing over row 3 on the way up adds nothing, so moving the selection doesn't activate
        // a row. The extra parentheses keep the macro from splitting its argument at the commas.
        QCOMPARE(taps, (QList<int>{3, 4, 2}));
        QCOMPARE(activated, (QList<QString>{"p3", "p4", "p2"}));
    }

    void emptyViewFollowsRows() {
        auto* empty =
            new kit::EmptyState(QStringLiteral("folder_shared"), QStringLiteral("لا مرضى بعد"));
        kit::DataList list(
            columns(), Rows{}, [](int) {}, empty);
        list.resize(700, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(empty->isVisible());
        // The empty view covers exactly the area of the rows.
        QCOMPARE(empty->geometry(), list.view()->viewport()->geometry());
        list.setRows(patients(2));
        QVERIFY(!empty->isVisible());
        // Emptying the list again shows the same widget once more, so it must only be hidden and
        // not deleted while there are rows.
        list.setRows({});
        QVERIFY(empty->isVisible());
    }

    void liveFailedLoadShowsError_data() {
        QTest::addColumn<bool>("first");
        QTest::newRow("first load") << true;
        QTest::newRow("a later load") << false;
    }
    // The first load starts by itself, and a later one needs a touch. When the first load fails
    // there is nothing to show except the error; after a later failure the last good view stays
    // visible.
    void liveFailedLoadShowsError() {
        QFETCH(bool, first);
        Db db;
        int loads = 0;
        bool failing = first;
        kit::Live<int> live(
            *db.db,
            [&loads, &failing](const QVariantList&) -> QCoro::Task<int> {
                const int mine = ++loads;
                co_await QCoro::sleepFor(10ms);
                // Read after the sleep, so the flag counts as it is when the load ends. It may
                // only be switched on after the first good load has arrived, which the wait for
                // the value 1 ensures.
                if (failing) throw std::runtime_error("Exception: تعذّرت القراءة");
                co_return mine;
            },
            [](const int& v) { return new QLabel(QString::number(v)); });
        live.resize(500, 300);
        live.show();
        if (!first) QTRY_COMPARE_WITH_TIMEOUT(live.data(), std::optional<int>(1), 2000);
        failing = true;
        if (!first) db.db->touch();
        QTRY_VERIFY_WITH_TIMEOUT(live.errorBox()->isVisible(), 2000);
        // The prefix "Exception: " is taken off the message before it is shown, as in the form
        // dialog.
        QCOMPARE(live.errorBox()->message(), QStringLiteral("تعذّرت القراءة"));
        // The spinner gives way to the error; a later failure keeps the last view.
        if (first) {
            QVERIFY(!live.view());
            // The spinner is recognised by its class name, so the check depends on that name
            // containing "Spinner".
            for (QWidget* w : live.findChildren<QWidget*>())
                QVERIFY2(!w->isVisible() ||
                             !QByteArray(w->metaObject()->className()).contains("Spinner"),
                         "the spinner still turns");
        } else {
            QVERIFY(live.view() && live.view()->isVisible());
        }
        // The next change that loads hides the error.
        failing = false;
        db.db->touch();
        QTRY_VERIFY_WITH_TIMEOUT(!live.errorBox()->isVisible(), 2000);
        // Checked without another wait: when the error disappears, the view is already there.
        // After a failed first load, hiding the error at the start of the reload would leave the
        // area empty and fail here.
        QVERIFY(live.view() && live.view()->isVisible());
    }

    // The load answers with its own number, so loads and data() tell together how often it ran and
    // which result is shown.
    void liveMergesBurstsAndWaitsWhileHidden() {
        Db db;
        int loads = 0;
        QStackedWidget stack;
        auto* live = new kit::Live<int>(
            *db.db, [&loads](const QVariantList&) -> QCoro::Task<int> { co_return ++loads; },
            [](const int& v) { return new QLabel(QString::number(v)); });
        auto* other = new QLabel(QStringLiteral("وحدة أخرى"));
        stack.addWidget(live);
        stack.addWidget(other);
        stack.show();
        QTRY_COMPARE(live->data(), std::optional<int>(1));

        // Ten notifications in one go: one reload.
        for (int k = 0; k < 10; ++k)
            db.db->touch();
        QTRY_COMPARE(loads, 2);
        // A second reload from the same burst would start during this pause and raise the count to
        // 3.
        QTest::qWait(50);
        QCOMPARE(loads, 2);

        // Hidden under another module: changes wait.
        stack.setCurrentWidget(other);
        for (int k = 0; k < 3; ++k) {
            db.db->touch();
            // Returning to the event loop between the changes keeps them from being merged as one
            // burst. A widget that still loaded while hidden would raise the count with each of
            // them.
            QTest::qWait(20);
        }
        QCOMPARE(loads, 2);
        QVERIFY(live->stale());
        // Shown again: one reload for everything that happened meanwhile.
        stack.setCurrentWidget(live);
        QTRY_COMPARE(loads, 3);
        QTest::qWait(50);
        QCOMPARE(loads, 3);
        QCOMPARE(live->data(), std::optional<int>(3));
        QVERIFY(!live->stale());
        // Hidden without a change: no reload when shown.
        stack.setCurrentWidget(other);
        // Being shown is no reason to reload by itself; it takes a change missed while hidden,
        // which stale() reports.
        stack.setCurrentWidget(live);
        QTest::qWait(50);
        QCOMPARE(loads, 3);
    }

    // A change notification whose reload reads the rows already shown leaves the view as it
    // is: the same widget, its focus and open menus untouched. Changed rows rebuild it.
    void liveKeepsTheViewWhenNothingChanged() {
        Db db;
        int loads = 0;
        // Captured by reference, so the load returns whatever the test last put here.
        Rows rows = patients(3, 1);
        kit::Live<Rows> live(
            *db.db,
            [&loads, &rows](const QVariantList&) -> QCoro::Task<Rows> {
                ++loads;
                Rows copy = rows; // co_return moves from what it is given
                co_return copy;
            },
            [](const Rows& r) {
                return new kit::DataList(
                    columns(), r, [](int) {}, nullptr);
            });
        live.resize(700, 500);
        live.show();
        QTRY_VERIFY(live.view());
        QWidget* first = live.view();
        first->setFocus();
        // A screen that puts the keyboard back after a rebuild hears of new views only.
        QSignalSpy shown(&live, &kit::LiveBase::shown);
        // The spy was set up after the first view had appeared, so that view is not counted.
        db.db->touch();
        QTRY_COMPARE(loads, 2);
        // The count rises when the load begins. The pause lets the result arrive and be compared
        // before the view is checked.
        QTest::qWait(20);
        QCOMPARE(live.view(), first);
        QCOMPARE(shown.count(), 0);
        // The first three rows equal the old ones and one is added, so a longer list is enough to
        // count as a change.
        rows = patients(4, 1);
        db.db->touch();
        QTRY_VERIFY(live.view() != first);
        QCOMPARE(live.data()->size(), 4);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).value<QWidget*>(), live.view());
    }

    // Load 1 numbers its rows from 999 and load 2 from 998. Row 120 is first p1119 (999 + 120),
    // and after the reload p1119 is row 121 (998 + 121). Its balance and status change as well,
    // since they follow the position, so the selection has to be found again by id and neither by
    // row number nor by comparing whole rows.
    void liveKeepsScrollAndSelection() {
        Db db;
        int loads = 0;
        kit::Live<Rows> live(
            *db.db,
            [&loads](const QVariantList&) -> QCoro::Task<Rows> {
                // Each reload adds a row at the top, so the selected row moves down one place.
                ++loads;
                Rows rows = patients(200, 1000 - loads);
                co_return rows;
            },
            [](const Rows& rows) {
                return new kit::DataList(
                    columns(), rows, [](int) {}, nullptr);
            });
        live.resize(700, 500);
        live.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live));
        QTRY_VERIFY(live.data().has_value());
        auto* list = qobject_cast<kit::DataList*>(live.view());
        QVERIFY(list);
        list->view()->selectRow(120);
        const QString selectedId = list->model()->row(120).value("id").toString();
        QScrollBar* bar = list->view()->verticalScrollBar();
        // A scroll bar limits a value to its maximum, which grows only when the rows are laid out.
        // Set too early, 3000 would be cut down.
        QTRY_VERIFY(bar->maximum() > 3000);
        // Set after the row was selected, so that any scrolling caused by the selection can't
        // change the position being tested.
        bar->setValue(3000);

        db.db->touch();
        // Only the address is compared, as the old list may already be destroyed. From here on the
        // test uses the new list.
        QTRY_VERIFY(live.view() != list);
        auto* again = qobject_cast<kit::DataList*>(live.view());
        QVERIFY(again);
        // The position is kept in pixels and not tied to a row. It is awaited because the new list
        // must be laid out before it can be scrolled that far.
        QTRY_COMPARE(again->view()->verticalScrollBar()->value(), 3000);
        QCOMPARE(again->view()->selectedRow(), 121);
        QCOMPARE(again->model()->row(121).value("id").toString(), selectedId);
    }
};

QTEST_MAIN(TestLists)
#include "tst_lists.moc"

// Billing on real widgets: the charge dialog's chips, free lines, discount and paid amount;
// the payment dialog's validation; the cash box's figures, day navigation and payment pills;
// the invoice view's PDF; and the clinic's documents printed over several pages.
#include "pdf_reader.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/billing/billing.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/rows_model.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// Each test builds its own one of these, so rows saved by one test are not seen through another's
// fixture. `clinic` is declared after `d` because it is built from `*d`; members are destroyed in
// reverse order, so the clinic goes before the desk it was given.
struct BillingDesk {
    ui::TestDesk d;
    std::unique_ptr<Clinic> clinic;
    QString consult;  // service 1500
    QString cleaning; // service 500
    // The reception user signs in before the clinic is built, so both services are saved under
    // that session. The ids are kept because the charge dialog's chips are looked up by name as
    // "service_" plus the id.
    BillingDesk() {
        d.signIn(d.reception);
        clinic = std::make_unique<Clinic>(*d);
        consult = clinic->saveService({{"name", QStringLiteral("معاينة")}, {"price", 1500}});
        cleaning = clinic->saveService({{"name", QStringLiteral("تنظيف")}, {"price", 500}});
    }
    LocalDb& db() const { return clinic->db(); }
    // Reads the row back after saving and returns a copy of it as it stood then. A later charge or
    // payment does not change that copy, so tests ask `balance()` for the current figure.
    Row patient(const QString& name) {
        const QString id = clinic->savePatient({{"name", name}});
        return *db().find("cl_patients", id);
    }
    // Looks the patient up afresh on each call. The result of `find` is dereferenced without a
    // check, so the id must belong to a saved patient.
    double balance(const QString& id) const {
        return util::n(db().find("cl_patients", id)->value("balance"));
    }
};

// A dialog coroutine started on `window`, and whether it has finished.
struct Running {
    // Shared, because the completion callback holds its own copy of the pointer. The flag stays
    // valid even if this struct is destroyed before the coroutine ends.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // A QCoro task starts running as soon as it is called, so by the time it arrives here the
    // dialog function has run up to its first suspension. That is why tests can look for the
    // dialog right after this call, without waiting. `owner` bounds the connection: once it is
    // destroyed the callback no longer fires.
    void watch(QCoro::Task<void>&& task, QObject* owner) {
        QCoro::connect(std::move(task), owner, [done = done] { *done = true; });
    }
};

// Searches the whole tree below `in`, not just direct children. A miss warns with the name and
// returns null, and many callers dereference the result at once, so it suits widgets that must
// exist. Where a widget may rightly be absent the tests call `findChild` directly, which gives
// null without a warning.
template <class T> T* child(QWidget* in, const QString& name) {
    T* found = in->findChild<T*>(name);
    if (!found) qWarning("missing child %s", qPrintable(name));
    return found;
}

// The text without blanks: the extractor may drop or move the blank between a number and
// the Arabic word beside it.
QString squeezed(QString text) {
    // The expected text must be written without blanks as well: "صفحة 2 من 5" on the page is
    // compared as "صفحة2من5".
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

QString statValue(QWidget* screen, const char* name) {
    auto* card = screen->findChild<kit::StatCard*>(QLatin1String(name));
    return card ? card->value() : QStringLiteral("<none>");
}

} // namespace

class TestBilling final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test, so every widget built later is created under
    // the theme.
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Runs again before each test function and before each of its data rows.
    void init() { testsupport::failOnWarnings(); }

    // ---- the charge dialog ----

    void chargeDialogSaves_data() {
        // What is typed stays text so that blank and "0" remain different: with three chips at
        // 1500 a blank paid field must save 4500, while "0" must save 0. The last five columns are
        // what the database must hold. Each row streams its values in the order the columns are
        // added here.
        QTest::addColumn<int>("consultClicks");
        QTest::addColumn<QString>("freeName");
        QTest::addColumn<QString>("freePrice");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("savedDiscount");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("savedPaid");
        // The chip adds quantity; a blank paid field is paid in full.
        QTest::newRow("chip three times, paid blank")
            << 3 << ""
            << ""
            << ""
            << "  " << 1 << 4500.0 << 0.0 << 4500.0 << 4500.0;
        // 0 paid leaves the whole total owed.
        QTest::newRow("paid 0") << 1 << ""
                                << ""
                                << ""
                                << "0" << 1 << 1500.0 << 0.0 << 1500.0 << 0.0;
        // A free line beside a chip, part paid after a discount.
        QTest::newRow("free line, discount, part paid")
            << 1 << QStringLiteral("  أشعة  ") << "700"
            << "200"
            << "1000" << 2 << 2200.0 << 200.0 << 2000.0 << 1000.0;
        // A discount above the lines: the whole subtotal, total 0.
        QTest::newRow("discount above the lines") << 0 << QStringLiteral("ضماد") << "30"
                                                  << "50"
                                                  << "" << 1 << 30.0 << 30.0 << 0.0 << 0.0;
    }
    // Drives the dialog as a user would, then follows the figures through the labels, the invoice
    // row, its lines and the patient's balance. For the part paid row: 1500 + 700 = 2200, less 200
    // is 2000, less 1000 paid leaves 1000 owed. For the row with too large a discount, 50 is typed
    // against lines of 30, so 30 is saved as the discount and nothing is owed.
    void chargeDialogSaves() {
        QFETCH(int, consultClicks);
        QFETCH(QString, freeName);
        QFETCH(QString, freePrice);
        QFETCH(QString, discount);
        QFETCH(QString, paid);
        QFETCH(int, lines);
        QFETCH(double, subtotal);
        QFETCH(double, savedDiscount);
        QFETCH(double, total);
        QFETCH(double, savedPaid);
        BillingDesk b;
        const Row p = b.patient(QStringLiteral("سامر خليل"));
        const QString pid = p.value("id").toString();
        QWidget window;
        window.show();
        Running run;
        run.watch(chargeDialog(&window, *b.clinic, p), &window);
        auto* dialog = child<kit::FormDialog>(&window, "chargeDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("فاتورة — سامر خليل"));

        auto* chip = child<QPushButton>(dialog, "service_" + b.consult);
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("معاينة · ") + Money::fmt(1500));
        // Repeated clicks raise the quantity of one line instead of adding lines: three clicks
        // must give a single line with quantity 3.
        for (int k = 0; k < consultClicks; ++k)
            QTest::mouseClick(chip, Qt::LeftButton);
        if (!freeName.isEmpty()) {
            // Goes in with its surrounding blanks; the saved line is later compared with the
            // trimmed name.
            child<QLineEdit>(dialog, "freeName")->setText(freeName);
            child<QLineEdit>(dialog, "freePrice")->setText(freePrice);
            // Enter in the free line adds it, and does not save the invoice yet.
            child<QLineEdit>(dialog, "freeName")->setFocus();
            QTest::keyClick(child<QLineEdit>(dialog, "freeName"), Qt::Key_Return);
            // A dialog that is still open and a count of 0 together show that Enter was taken by
            // the free line and did not reach the save button.
            QVERIFY(dialog->isVisible());
            QCOMPARE(b.db().scalar("SELECT COUNT(*) FROM cl_invoices WHERE patient_id = ?", {pid}),
                     0.0);
            QVERIFY(child<QLineEdit>(dialog, "freeName")->text().isEmpty());
            QVERIFY(child<QLineEdit>(dialog, "freePrice")->text().isEmpty());
        }
        ui::type(child<QLineEdit>(dialog, "discount"), discount);
        // The total and the paid hint follow the typing.
        QCOMPARE(child<QLabel>(dialog, "total")->text(), Money::fmt(total));
        // The hint shows the amount that a blank paid field would save, which is the total after
        // the discount.
        QCOMPARE(child<QLineEdit>(dialog, "paid")->placeholderText(), Money::fmt(total, false));
        child<QLineEdit>(dialog, "paid")->setText(paid);

        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Saving finishes in the coroutine, not inside the click, so the database is read after
        // the flag is set.
        QTRY_VERIFY(*run.done);
        const Rows saved = b.db().q("SELECT * FROM cl_invoices WHERE patient_id = ?", {pid});
        // `QCOMPARE` leaves the test on a mismatch, so `first()` below is not reached with an
        // empty list.
        QCOMPARE(saved.size(), 1);
        const Row& iv = saved.first();
        QCOMPARE(util::n(iv.value("subtotal")), subtotal);
        QCOMPARE(util::n(iv.value("discount")), savedDiscount);
        QCOMPARE(util::n(iv.value("total")), total);
        QCOMPARE(util::n(iv.value("paid")), savedPaid);
        QCOMPARE(iv.value("method").toString(), QStringLiteral("cash"));
        const Rows saveLines =
            b.db().q("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?", {iv.value("id")});
        QCOMPARE(saveLines.size(), lines);
        // The chip is clicked before the free line is added, so the service is expected first and
        // the free line last. When there were no clicks the free line is the sole one, and this
        // check is skipped.
        if (consultClicks > 0) {
            QCOMPARE(saveLines.first().value("service_id").toString(), b.consult);
            QCOMPARE(util::i(saveLines.first().value("qty")), consultClicks);
        }
        if (!freeName.isEmpty())
            QCOMPARE(saveLines.last().value("name").toString(), freeName.trimmed());
        // The unpaid part is what the patient now owes.
        QCOMPARE(b.balance(pid), total - savedPaid);
    }

    // Lines can be removed; with none left the save is refused in the dialog, which stays
    // open; a method chip chooses the method.
    // However many lines are added the total and what stays owed are in view at 1366×768:
    // the lines scroll in their box, and the remainder follows the paid amount.
    void chargeDialogKeepsItsTotalInView() {
        BillingDesk b;
        const Row p = b.patient(QStringLiteral("سامر خليل"));
        QWidget window;
        window.resize(1366, 768);
        window.show();
        Running run;
        run.watch(chargeDialog(&window, *b.clinic, p), &window);
        auto* dialog = child<kit::FormDialog>(&window, "chargeDialog");
        QVERIFY(dialog);
        auto* name = child<QLineEdit>(dialog, "freeName");
        auto* price = child<QLineEdit>(dialog, "freePrice");
        name->setFocus();
        // The key is sent straight to the name field, so each pass works wherever the focus went
        // after the previous line was added. Twenty lines of 1000 make 20000, and 5000 paid then
        // leaves 15000.
        for (int k = 1; k <= 20; ++k) {
            name->setText(QStringLiteral("جلسة %1").arg(k));
            price->setText(QStringLiteral("1000"));
            QTest::keyClick(name, Qt::Key_Return);
        }
        auto* total = child<QLabel>(dialog, "total");
        QTRY_COMPARE(total->text(), Money::fmt(20000));
        ui::type(child<QLineEdit>(dialog, "paid"), QStringLiteral("5000"));
        auto* left = child<QLabel>(dialog, "left");
        QCOMPARE(left->text(), QStringLiteral("الباقي ") + Money::fmt(15000));
        // Lets pending layout and paint events run, so that the sizes measured next are the
        // settled ones.
        QCoreApplication::processEvents();
        QVERIFY(dialog->height() <= 768);
        // The casts give the list one element type, since a label and a button pointer would not
        // deduce to a common one.
        for (QWidget* shown : {static_cast<QWidget*>(total), static_cast<QWidget*>(left),
                               static_cast<QWidget*>(dialog->saveButton())}) {
            QVERIFY(shown->isVisible());
            // `isVisible()` stays true for a widget that is scrolled or clipped out of sight.
            // Comparing the visible region with the full rectangle shows that no edge is cut off
            // by a parent.
            QCOMPARE(shown->visibleRegion().boundingRect(), shown->rect());
        }
        auto* lines = child<QScrollArea>(dialog, "linesScroll");
        // A maximum above 0 means the lines are taller than their viewport. Without it the checks
        // above would prove little, as twenty lines might simply have fitted.
        QTRY_VERIFY(lines->verticalScrollBar()->maximum() > 0);
        // Paid in full: no remainder.
        child<QLineEdit>(dialog, "paid")->clear();
        ui::type(child<QLineEdit>(dialog, "paid"), QStringLiteral("20000"));
        QVERIFY(!left->isVisible());
        // The coroutine was given the window and the clinic, so it is brought to its end before
        // these locals go out of scope.
        dialog->reject();
        QTRY_VERIFY(*run.done);
    }

    // Takes the dialog through a refused save and then a good one, to show that a refusal writes
    // nothing and leaves the same dialog usable.
    void chargeDialogRefusesAnEmptyInvoice() {
        BillingDesk b;
        const Row p = b.patient(QStringLiteral("ريم"));
        QWidget window;
        window.show();
        Running run;
        run.watch(chargeDialog(&window, *b.clinic, p), &window);
        auto* dialog = child<kit::FormDialog>(&window, "chargeDialog");
        QVERIFY(dialog);
        // The lines box is hidden while there is nothing in it and appears with the first line.
        QVERIFY(!child<QWidget>(dialog, "lines")->isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "service_" + b.cleaning), Qt::LeftButton);
        QVERIFY(child<QWidget>(dialog, "lines")->isVisible());
        QCOMPARE(child<QLabel>(dialog, "total")->text(), Money::fmt(500));
        // There is one line at this point, so the name "remove" can match just one button.
        QTest::mouseClick(child<QPushButton>(dialog, "remove"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(dialog, "total")->text(), Money::fmt(0));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // `error()` is empty until the refusal arrives; turning that into an empty string lets the
        // comparison be retried until the message is there.
        QTRY_COMPARE(dialog->error().value_or(QString()),
                     QStringLiteral("أضف خدمة واحدة على الأقل."));
        QVERIFY(dialog->isVisible());
        QVERIFY(!*run.done);
        QCOMPARE(b.db().scalar("SELECT COUNT(*) FROM cl_invoices"), 0.0);

        QTest::mouseClick(child<QPushButton>(dialog, "service_" + b.cleaning), Qt::LeftButton);
        // Uses `findChild` and not `child`, because here the button is meant to be missing and
        // `child` would warn about it.
        auto* card = dialog->findChild<QPushButton*>("method_card");
        QVERIFY(!card); // one method when the account names none
        QVERIFY(child<QPushButton>(dialog, "method_cash")->isChecked());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(*run.done);
        QCOMPARE(b.db().scalar("SELECT COUNT(*) FROM cl_invoices"), 1.0);
    }

    // With automatic printing on, the saved invoice goes to the printer (here the print
    // dialog, as no printer is chosen); with it off, nothing is printed.
    void chargeDialogPrintsWhenAsked_data() {
        QTest::addColumn<bool>("autoPrint");
        QTest::newRow("auto on") << true;
        QTest::newRow("auto off") << false;
    }
    void chargeDialogPrintsWhenAsked() {
        QFETCH(bool, autoPrint);
        BillingDesk b;
        // The print settings are stored before the dialog opens, so they are in place when the
        // save decides whether to print.
        DeskPrint(*b.d).save(QJsonObject{{"paper", "a5"}, {"auto", autoPrint}});
        const Row p = b.patient(QStringLiteral("ريم"));
        QWidget window;
        window.show();
        Running run;
        run.watch(chargeDialog(&window, *b.clinic, p), &window);
        auto* dialog = child<kit::FormDialog>(&window, "chargeDialog");
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "service_" + b.consult), Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(*run.done);
        QCOMPARE(b.db().scalar("SELECT COUNT(*) FROM cl_invoices"), 1.0);
        if (autoPrint) {
            // The charge coroutine has already finished here, so the print dialog is waited for
            // separately. It is then rejected so that nothing reaches a printer.
            QTRY_VERIFY(window.findChild<QDialog*>("printDialog"));
            window.findChild<QDialog*>("printDialog")->reject();
        } else {
            // An absence cannot be waited for, so the event loop runs for 50 ms to give an
            // unwanted dialog time to appear before the check.
            QTest::qWait(50);
            QVERIFY(!window.findChild<QDialog*>("printDialog"));
        }
    }

    // ---- the payment dialog ----

    void paymentDialog_data() {
        // An empty `error` marks a payment that must be accepted. The balance starts at 1500:
        // paying 400 leaves 1100, and paying 2000 gives -500, so an overpayment is kept as credit
        // and not refused or cut to the debt.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("balanceAfter");
        QTest::newRow("empty") << "" << QStringLiteral("اكتب المبلغ.") << 1500.0;
        QTest::newRow("zero") << "0" << QStringLiteral("اكتب المبلغ.") << 1500.0;
        QTest::newRow("part") << "400" << QString() << 1100.0;
        QTest::newRow("more than owed") << "2000" << QString() << -500.0;
    }
    void paymentDialog() {
        QFETCH(QString, amount);
        QFETCH(QString, error);
        QFETCH(double, balanceAfter);
        BillingDesk b;
        const Row p = b.patient(QStringLiteral("سامر"));
        const QString pid = p.value("id").toString();
        // Charged with 0 paid, so the whole 1500 is owed. `p` was read earlier and still carries
        // the old balance, so a dialog that trusted the row would not start at 1500.
        b.clinic->charge(pid, {{{"name", "x"}, {"qty", 1}, {"price", 1500}}}, "cash", 0.0);
        QWidget window;
        window.show();
        Running run;
        run.watch(patientPayment(&window, *b.clinic, p), &window);
        auto* dialog = child<kit::FormDialog>(&window, "paymentDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("قبض دفعة من سامر"));
        auto* field = child<QLineEdit>(dialog, "amount");
        // Starts at what the patient owes (the row given was read before the charge).
        QCOMPARE(field->text(), QStringLiteral("1500"));
        // Replaces the suggested 1500; for the "empty" row this clears the field.
        field->setText(amount);
        child<QLineEdit>(dialog, "note")->setText(QStringLiteral("  دفعة أولى "));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        if (!error.isEmpty()) {
            QTRY_COMPARE(dialog->error().value_or(QString()), error);
            QVERIFY(!*run.done);
            QCOMPARE(b.db().scalar("SELECT COUNT(*) FROM cl_payments"), 0.0);
            // A refused payment leaves the dialog open, so it has to be closed here for the
            // coroutine to finish.
            dialog->reject();
            QTRY_VERIFY(*run.done);
        } else {
            QTRY_VERIFY(*run.done);
            const Row pay = *b.db().one("SELECT * FROM cl_payments WHERE patient_id = ?", {pid});
            QCOMPARE(util::n(pay.value("amount")), amount.toDouble());
            QCOMPARE(pay.value("note").toString(), QStringLiteral("دفعة أولى"));
            QCOMPARE(pay.value("method").toString(), QStringLiteral("cash"));
        }
        // Checked for both outcomes: after a refusal the debt must still be the full 1500.
        QCOMPARE(b.balance(pid), balanceAfter);
    }

    // ---- the cash box ----

    // Today's cash box counts today's payments, also those that settle invoices of earlier
    // days, and lists them beside the invoices so that the column "المقبوض" adds up to the
    // card; an earlier day shows its own invoices with what the later payment settled.
    void cashBoxFigures() {
        // The earlier invoice is 5000 with 1000 paid, and 3000 more comes in today. Today's own
        // invoice is 2 × 1000 with 500 paid. So today bills 2000 and collects 500 + 3000 = 3500,
        // while 2000 - 500 = 1500 of today's billing is unpaid; the 1000 still open on the earlier
        // invoice is not part of that card.
        BillingDesk b;
        const QString early = b.patient(QStringLiteral("أحمد")).value("id").toString();
        const QString now = b.patient(QStringLiteral("هالة")).value("id").toString();
        const QDate today = QDate::currentDate();
        const QDate before = today.addDays(-2);
        const QString old =
            b.clinic->charge(early, {{{"name", "x"}, {"qty", 1}, {"price", 5000}}}, "cash", 1000.0);
        // Moves the invoice back two days by rewriting its issue time, at local noon so that it
        // lies well inside that day. Nothing else is changed, yet the earlier day must show 1000
        // collected, so money taken with the invoice counts on the invoice's date.
        b.db().update("cl_invoices", old,
                      {{"issued_at", util::toUtcText(QDateTime(before, QTime(12, 0)))}});
        b.clinic->payment(early, 3000, "cash");
        b.clinic->charge(now, {{{"name", "y"}, {"qty", 2}, {"price", 1000}}}, "cash", 500.0);

        BillingScreen screen(*b.clinic);
        screen.resize(1200, 700);
        screen.show();
        QTRY_VERIFY(screen.findChild<kit::DataList*>("invoices"));
        // On the first two days of a month, two days back falls in the month before, and its 1000
        // must then be left out: on 2 March the month card shows 3500, on 20 March it shows 4500.
        const double earlierInMonth = before.month() == today.month() ? 1000 : 0;
        QCOMPARE(statValue(&screen, "billed"), Money::fmt(2000));
        QCOMPARE(statValue(&screen, "collected"), Money::fmt(500 + 3000));
        QCOMPARE(statValue(&screen, "unpaid"), Money::fmt(1500));
        QCOMPARE(statValue(&screen, "month"), Money::fmt(500 + 3000 + earlierInMonth));
        kit::RowsModel* listed = screen.findChild<kit::DataList*>("invoices")->model();
        // One row is today's invoice and the other is the 3000 payment, which has no invoice of
        // its own today.
        QCOMPARE(listed->rowCount(), 2);
        QStringList taken;
        QStringList numbers;
        for (int r = 0; r < listed->rowCount(); ++r) {
            // Ties the column index 5 to its heading, so that a reordered table fails here and not
            // with a puzzling amount.
            QCOMPARE(listed->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QStringLiteral("المقبوض"));
            taken << listed->data(listed->index(r, 5), Qt::DisplayRole).toString();
            numbers << listed->data(listed->index(r, 0), Qt::DisplayRole).toString();
        }
        // Both lists are sorted as text because the order of the rows is not what is being tested.
        taken.sort();
        QStringList expected{Money::fmt(500), Money::fmt(3000)};
        expected.sort();
        QCOMPARE(taken, expected); // 500 + 3,000 = the card's 3,500
        // A payment row carries this word in column 0, where an invoice row has its number.
        QVERIFY(numbers.contains(QStringLiteral("دفعة")));

        screen.setDay(screen.day().addDays(-2));
        // The retry waits until the new day's figures are in; the cards after it are then read
        // directly.
        QTRY_COMPARE(statValue(&screen, "billed"), Money::fmt(5000));
        QCOMPARE(statValue(&screen, "collected"), Money::fmt(1000));
        // 5,000 less 1,000 paid then less the later 3,000.
        QCOMPARE(statValue(&screen, "unpaid"), Money::fmt(1000));
        auto* list = screen.findChild<kit::DataList*>("invoices");
        // The 3000 received two days later lowers what is unpaid on this invoice but is not listed
        // as a row on this day.
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->model()->row(0).value("patient").toString(), QStringLiteral("أحمد"));
        QCOMPARE(list->model()->data(list->model()->index(0, 3), Qt::DisplayRole).toString(),
                 QStringLiteral("باقي ") + Money::fmt(1000));

        // A day without invoices shows the empty state.
        screen.setDay(screen.day().addDays(-1));
        QTRY_COMPARE(statValue(&screen, "billed"), Money::fmt(0));
        QCOMPARE(screen.findChild<kit::DataList*>("invoices")->rowCount(), 0);
    }

    void dayNavigation() {
        BillingDesk b;
        BillingScreen screen(*b.clinic);
        screen.show();
        // Looks the button up anew on each call and returns null without a warning, so the first
        // use checks `dayForward` for null before dereferencing it.
        const auto button = [&](const char* name) {
            return screen.findChild<QPushButton*>(QLatin1String(name));
        };
        QVERIFY(button("dayForward"));
        QVERIFY(!button("dayForward")->isEnabled()); // today
        QCOMPARE(button("dayPick")->text(), QDate::currentDate().toString("yyyy/MM/dd"));
        QTest::mouseClick(button("dayBack"), Qt::LeftButton);
        QCOMPARE(screen.day().date(), QDate::currentDate().addDays(-1));
        QCOMPARE(button("dayPick")->text(),
                 QDate::currentDate().addDays(-1).toString("yyyy/MM/dd"));
        QVERIFY(button("dayForward")->isEnabled());
        QTest::mouseClick(button("dayForward"), Qt::LeftButton);
        QCOMPARE(screen.day().date(), QDate::currentDate());
        QVERIFY(!button("dayForward")->isEnabled());
        // 20 hours is the limit: 19 hours ago stays, 21 hours ago goes forward.
        screen.setDay(QDateTime::currentDateTime().addSecs(-19 * 3600));
        // The limit goes by elapsed hours and not by the date: at 10:00, 19 hours back is 15:00
        // yesterday, and the screen still counts as being at the present.
        QVERIFY(!screen.canGoForward());
        screen.setDay(QDateTime::currentDateTime().addSecs(-21 * 3600));
        QVERIFY(screen.canGoForward());
        // Never past now.
        screen.setDay(QDateTime::currentDateTime().addDays(3));
        // Three days ahead was asked for, so this holds only if `setDay` caps the value at the
        // current time.
        QVERIFY(screen.day() <= QDateTime::currentDateTime());

        // The date button's picker runs from 1 January 2024 to today, at the shown day.
        screen.setDay(QDateTime::currentDateTime().addDays(-5));
        QTest::mouseClick(button("dayPick"), Qt::LeftButton);
        QCalendarWidget* calendar = nullptr;
        // The extra parentheses let the assignment serve as the polled condition, so `calendar` is
        // set once the picker exists. The search starts at the screen's top-level window.
        QTRY_VERIFY((calendar = screen.window()->findChild<QCalendarWidget*>("datePicker")));
        QCOMPARE(calendar->minimumDate(), QDate(2024, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate().addDays(-5));
        calendar->setSelectedDate(QDate(2024, 3, 9));
        // The calendar sits inside the picker dialog, and its `window()` is that dialog.
        // `calendar` is not used after this, since accepting may destroy it.
        static_cast<QDialog*>(calendar->window())->accept();
        QTRY_COMPARE(screen.day().date(), QDate(2024, 3, 9));
        QCOMPARE(button("dayPick")->text(), QStringLiteral("2024/03/09"));
        QVERIFY(button("dayForward")->isEnabled());
    }

    // The payment column: the method when paid to within 0.001, else what remains.
    void paymentPills_data() {
        // The invoice is 1000, so 999.999 is short by 0.001 and still counts as paid, while 999
        // leaves 1 and shows the remainder in the other colour. `QColor` built from such a number
        // ignores the alpha byte, so the expected colours are opaque.
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QColor>("color");
        QTest::newRow("paid in full") << 1000.0 << QStringLiteral("نقداً") << QColor(0x0F7B6C);
        QTest::newRow("short by 0.001") << 999.999 << QStringLiteral("نقداً") << QColor(0x0F7B6C);
        QTest::newRow("short by 1")
            << 999.0 << QStringLiteral("باقي ") + Money::fmt(1) << QColor(0x9A6700);
    }
    void paymentPills() {
        QFETCH(double, paid);
        QFETCH(QString, pill);
        QFETCH(QColor, color);
        BillingDesk b;
        const QString pid = b.patient(QStringLiteral("هالة")).value("id").toString();
        const QString id = b.clinic->charge(pid, {{{"name", "x"}, {"qty", 1}, {"price", 1000}}},
                                            "cash", std::nullopt);
        // Writes the paid amount straight into the table, replacing what the charge stored, so the
        // shortfall is exactly the one in the data row.
        b.db().update("cl_invoices", id, {{"paid", paid}});
        BillingScreen screen(*b.clinic);
        screen.show();
        QTRY_VERIFY(screen.findChild<kit::DataList*>("invoices"));
        kit::RowsModel* model = screen.findChild<kit::DataList*>("invoices")->model();
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex cell = model->index(0, 3);
        QCOMPARE(model->data(cell, Qt::DisplayRole).toString(), pill);
        QVERIFY(model->data(cell, kit::PillRole).toBool());
        QCOMPARE(model->data(cell, Qt::ForegroundRole).value<QColor>(), color);
        // Column 4 shows the invoice total, which stays 1000 however much was paid.
        QCOMPARE(model->data(model->index(0, 4), Qt::DisplayRole).toString(), Money::fmt(1000));
    }

    // ---- the invoice view ----

    void invoiceViewAndPdf() {
        // The figures to find are 2 × 1500 = 3000 for the first line, 3000 + 500 - 300 = 3200 for
        // the total, and 1000 paid. The 300 passed last to `charge` is the discount.
        BillingDesk b;
        const QString pid = b.patient(QStringLiteral("سامر خليل")).value("id").toString();
        const QString id =
            b.clinic->charge(pid,
                             {{{"name", QStringLiteral("معاينة")}, {"qty", 2}, {"price", 1500}},
                              {{"name", QStringLiteral("تنظيف")}, {"qty", 1}, {"price", 500}}},
                             "cash", 1000.0, {}, {}, 300);
        QWidget window;
        window.show();
        Running run;
        run.watch(showInvoice(&window, *b.clinic, id), &window);
        auto* dialog = window.findChild<QDialog*>("invoiceDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChildren<QWidget*>("invoiceLine").size(), 2);
        QStringList texts;
        // Whole label texts are gathered, so each expected string must fill a label by itself and
        // not merely occur inside a longer one. "فاتورة رقم 1" holds because this is the first
        // invoice of a new database.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            texts << l->text();
        for (const QString& t :
             {QStringLiteral("فاتورة رقم 1"), QStringLiteral("سامر خليل"),
              QStringLiteral("معاينة × 2"), Money::fmt(3000), QStringLiteral("حسم"),
              QStringLiteral("− ") + Money::fmt(300), Money::fmt(3200), Money::fmt(1000)})
            QVERIFY2(texts.contains(t), qPrintable(t + " in " + texts.join(" | ")));

        // The folder is deleted with its contents when this object goes out of scope. `file` is
        // declared later and so is closed before that happens.
        QTemporaryDir folder;
        const QString path = folder.filePath("invoice.pdf");
        QTest::mouseClick(child<QPushButton>(dialog, "saveInvoicePdf"), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QFileDialog*>("pdfDialog"));
        auto* files = window.findChild<QFileDialog*>("pdfDialog");
        files->selectFile(path);
        // `QFileDialog` makes `accept()` protected, while it is public in `QDialog`. The cast
        // allows the call, and virtual dispatch still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ui::PdfReader pdf(file.readAll());
        QVERIFY(pdf.ok());
        QVERIFY2(pdf.plainWords().contains(QStringLiteral("معاينة")), qPrintable(pdf.plain()));
        QVERIFY(pdf.plain().contains(QStringLiteral("3,200")));

        // "طباعة" prints it: with no printer chosen, through the print dialog.
        QTest::mouseClick(child<QPushButton>(dialog, "printInvoice"), Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QDialog*>("printDialog"));
        dialog->findChild<QDialog*>("printDialog")->reject();
        // Waits until the print dialog is gone before the invoice dialog, its ancestor, is closed.
        QTRY_VERIFY(!dialog->findChild<QDialog*>("printDialog"));

        QTest::mouseClick(child<QPushButton>(dialog, "closeInvoice"), Qt::LeftButton);
        QTRY_VERIFY(*run.done);
    }

    // ---- printed documents ----

    // An invoice of 60 lines loses none: it flows over sheets with numbered pages; on the
    // roll it is one long page.
    void longInvoicePrintsEveryLine_data() {
        // `minPages` is a lower bound for the sheets; for the roll the test requires exactly one
        // page and does not read this value.
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("minPages");
        QTest::newRow("a4") << "a4" << 2;
        QTest::newRow("a5") << "a5" << 3;
        QTest::newRow("roll80") << "roll80" << 1;
    }
    // The prices run 100, 200, up to 6000, so the total is 100 × (1 + … + 60) = 100 × 1830 =
    // 183,000. With 1000 paid a remainder is left, so its label must be printed as well.
    void longInvoicePrintsEveryLine() {
        QFETCH(QString, paper);
        QFETCH(int, minPages);
        BillingDesk b;
        const QString pid = b.patient(QStringLiteral("سامر خليل")).value("id").toString();
        Rows lines;
        // Each name ends in its own number from 1001 to 1060. The prices are multiples of 100, so
        // no price can be mistaken for one of these and hide a lost line.
        for (int k = 1; k <= 60; ++k)
            lines << Row{
                {"name", QStringLiteral("علاج %1").arg(1000 + k)}, {"qty", 1}, {"price", 100 * k}};
        const QString id = b.clinic->charge(pid, lines, "cash", 1000.0);
        const ui::PdfReader pdf(invoicePdf(*b.clinic, id, paper));
        QVERIFY(pdf.ok());
        QVERIFY2(paper == "roll80" ? pdf.pages() == 1 : pdf.pages() >= minPages,
                 qPrintable(QString::number(pdf.pages())));
        const QStringList words = pdf.plainWords();
        for (int k = 1; k <= 60; ++k)
            QVERIFY2(words.contains(QString::number(1000 + k)), qPrintable(pdf.plain()));
        const QString plain = pdf.plain();
        QVERIFY(plain.contains(QStringLiteral("183,000"))); // the total
        QVERIFY(words.contains(QStringLiteral("الباقي")));
        // The second condition skips the loop for a single page, where no page number is required.
        for (int page = 1; page <= pdf.pages() && pdf.pages() > 1; ++page)
            QVERIFY2(
                squeezed(plain).contains(QStringLiteral("صفحة%1من%2").arg(page).arg(pdf.pages())),
                qPrintable(plain));
        // The patient line heads every sheet.
        QCOMPARE(plain.count(QStringLiteral("سامر خليل")), pdf.pages());
    }

    // A prescription of 14 drugs goes on A5 whatever the stored paper, over as many sheets
    // as it needs, each drug with its directions.
    void longPrescriptionOnA5() {
        // The roll is stored as the paper on purpose: the page size checked below must be A5 all
        // the same.
        BillingDesk b;
        DeskPrint(*b.d).save(QJsonObject{{"paper", "roll80"}, {"auto", false}});
        const QString pid = b.patient(QStringLiteral("ريم")).value("id").toString();
        // The doctor writes the prescription; the front desk prints it.
        b.d.signIn(b.d.owner);
        const QString visit = b.clinic->startVisit(pid);
        Rows lines;
        for (int k = 1; k <= 14; ++k)
            lines << Row{{"name", QStringLiteral("Drug%1 500mg").arg(k)},
                         {"dose", QStringLiteral("حبة")},
                         {"frequency", QStringLiteral("3 مرات يومياً")},
                         {"duration", QStringLiteral("7 أيام")},
                         {"instructions", QStringLiteral("بعد الطعام Note%1").arg(k)}};
        // The visit is read back from the database here because `prescribe` takes the row, while
        // `startVisit` gave just its id.
        b.clinic->prescribe(*b.db().find("cl_visits", visit), lines, QStringLiteral("راحة تامة"));
        b.d.signIn(b.d.reception);
        const ui::PdfReader pdf(prescriptionPdf(*b.clinic, visit));
        QVERIFY(pdf.ok());
        // A5 is 148 × 210 mm; at 72 points to 25.4 mm that is 419.53 × 595.28 points. The margin
        // of 1 allows for rounding in the PDF.
        QVERIFY(qAbs(pdf.size().width() - 419.53) < 1);
        QVERIFY(qAbs(pdf.size().height() - 595.28) < 1);
        QVERIFY2(pdf.pages() >= 2, qPrintable(QString::number(pdf.pages())));
        const QStringList words = pdf.plainWords();
        // Whole words are compared, so "Drug1" is not satisfied by "Drug10". The note number at
        // the end of each drug's instructions shows that its directions were printed too, and not
        // just its name.
        for (int k = 1; k <= 14; ++k) {
            QVERIFY2(words.contains(QStringLiteral("Drug%1").arg(k)), qPrintable(pdf.plain()));
            QVERIFY(words.contains(QStringLiteral("Note%1").arg(k)));
        }
        QVERIFY(pdf.plain().contains(QStringLiteral("راحة تامة")));
        // Finding the second page's number together with the full page count shows that the count
        // was known when the sheets were numbered.
        QVERIFY(squeezed(pdf.plain()).contains(QStringLiteral("صفحة2من%1").arg(pdf.pages())));
    }
};

// Supplies `main` with the application object that `initTestCase` styles through `qApp`. The moc
// file is included after it because the `Q_OBJECT` class is defined in this source file and not in
// a header.
QTEST_MAIN(TestBilling)
#include "tst_billing.moc"

// The read models the screens show, read without a widget: the cash box of a day, the busy
// times of the booking dialog, the visit screen's record and one invoice.
#include "clinic/core/read/cash_day.h"
#include "clinic/core/read/clinic_lists.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QTest>

namespace {
QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}
double n(const Row& r, const char* key) {
    return util::n(r.value(QLatin1String(key)));
}
Rows lines(double price, int quantity = 1) {
    return {Row{{"name", QStringLiteral("كشف")}, {"price", price}, {"qty", quantity}}};
}
} // namespace

class TestReads final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    // The day's invoices with what each still owes; the day's takings count its payments, and
    // an invoice of another day is in the month but not in the day.
    void cashDayAddsUp() {
        ClinicFixture f;
        const QString a = f.patient("أحمد");
        const QString b = f.patient("ريم");
        const QString paidInFull = f.clinic->charge(a, lines(5000), "cash", 5000);
        const QString owing = f.clinic->charge(b, lines(3000), "cash", 1000);
        f.clinic->payment(b, 500, "cash");
        const QString earlier = f.clinic->charge(a, lines(7000), "cash", 7000);
        const QDateTime now = QDateTime::currentDateTime();
        // Moved to yesterday when today is not the first of the month, so it stays in the
        // month; else to the day before, which is another month.
        const QDateTime yesterday = now.addDays(-1);
        f.db().update("cl_invoices", earlier,
                      {{"issued_at", yesterday.toUTC().toString("yyyy-MM-dd HH:mm:ss")}});

        const CashDay day = loadCashDay(*f.clinic, now);
        QCOMPARE(day.invoices.size(), 2);
        QCOMPARE(day.billed, 8000.0);
        QCOMPARE(day.collectedOnInvoices, 6000.0);
        QCOMPARE(day.collected, 6500.0);
        const bool sameMonth = yesterday.date().month() == now.date().month();
        QCOMPARE(day.month, sameMonth ? 13500.0 : 6500.0);
        for (const Row& r : day.invoices) {
            const bool owes = s(r, "id") == owing;
            QVERIFY(s(r, "id") == owing || s(r, "id") == paidInFull);
            QCOMPARE(r.value("_owes").toBool(), owes);
            // 3000 less 1000 paid when written less the later 500.
            QCOMPARE(s(r, "_pay"), owes ? QStringLiteral("باقي ") + Money::fmt(1500)
                                        : f.clinic->methodLabel("cash"));
        }
        QCOMPARE(day.unpaid, 1500.0);
        QCOMPARE(loadCashDay(*f.clinic, yesterday).invoices.size(), 1);
    }

    // A payment settles the patient's invoices oldest first, whatever day it is taken on: the
    // invoice's day shows what stays owed, the payment's day lists the payment, and the day's
    // list adds up to what was collected. Nothing stored changes.
    void laterPaymentsSettleInvoices() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QString other = f.patient("ريم");
        const QString first = f.clinic->charge(p, lines(150000), "cash", 0.0);
        const QString second = f.clinic->charge(p, lines(80000), "cash", 0.0);
        const QString theirs = f.clinic->charge(other, lines(9000), "cash", 0.0);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime before = now.addDays(-3);
        const QString earlier = before.toUTC().toString("yyyy-MM-dd HH:mm:ss");
        f.db().update("cl_invoices", first, {{"issued_at", earlier}});
        f.db().update("cl_invoices", second,
                      {{"issued_at", before.addSecs(60).toUTC().toString("yyyy-MM-dd HH:mm:ss")}});
        f.clinic->payment(p, 50000, "cash");
        const auto leftOf = [](const CashDay& day, const QString& id) {
            for (const Row& r : day.invoices)
                if (s(r, "id") == id) return s(r, "_pay");
            return QString();
        };
        CashDay then = loadCashDay(*f.clinic, before);
        QCOMPARE(leftOf(then, first), QStringLiteral("باقي ") + Money::fmt(100000));
        QCOMPARE(leftOf(then, second), QStringLiteral("باقي ") + Money::fmt(80000));
        QCOMPARE(then.unpaid, 180000.0);
        QCOMPARE(then.collected, 0.0);
        QVERIFY(then.payments.isEmpty());
        QCOMPARE(loadInvoice(*f.clinic, first)->paidSince, 50000.0);

        // The first and part of the second; the other patient's invoice is not his.
        f.clinic->payment(p, 130000, "card");
        then = loadCashDay(*f.clinic, before);
        QCOMPARE(leftOf(then, first), QStringLiteral("سُدّدت بدفعة"));
        QCOMPARE(leftOf(then, second), QStringLiteral("باقي ") + Money::fmt(50000));
        QCOMPARE(loadInvoice(*f.clinic, second)->paidSince, 30000.0);
        QCOMPARE(loadInvoice(*f.clinic, theirs)->paidSince, 0.0);

        const CashDay today = loadCashDay(*f.clinic, now);
        QCOMPARE(today.payments.size(), 2);
        QCOMPARE(today.entries.size(), 3); // the other patient's invoice and two payments
        QCOMPARE(today.unpaid, 9000.0);
        QCOMPARE(today.collected, 180000.0);
        double listed = 0;
        for (const Row& e : today.entries) {
            const double taken = s(e, "kind") == "payment" ? n(e, "amount") : n(e, "paid");
            QCOMPARE(s(e, "_taken"), Money::fmt(taken));
            listed += taken;
        }
        QCOMPARE(listed, today.collected);

        // More than owed leaves the invoices settled and the stored rows as they were.
        f.clinic->payment(p, 90000, "cash");
        then = loadCashDay(*f.clinic, before);
        QCOMPARE(then.unpaid, 0.0);
        QCOMPARE(n(*f.db().find("cl_invoices", second), "paid"), 0.0);
        QCOMPARE(n(*f.db().find("cl_patients", p), "balance"), -40000.0);
    }

    // Cancelled and no-show appointments free their time; other days do not count.
    void busyTimesOfADay() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QDate day = QDate::currentDate().addDays(3);
        const QStringList statuses{"booked", "cancelled", "no_show", "arrived"};
        for (int k = 0; k < statuses.size(); ++k) {
            const QString id = f.clinic->book(p, QDateTime(day, QTime(10 + k, 0)));
            f.db().update("cl_appointments", id, {{"status", statuses.at(k)}});
        }
        f.clinic->book(p, QDateTime(day.addDays(1), QTime(9, 0)));
        QCOMPARE(busyTimes(*f.clinic, day), (QSet<QString>{"10:00", "13:00"}));
    }

    // The visit's record: its patient, the earlier visits of that patient only (not the visit
    // itself), and the prescription's lines in their order; none for a missing visit.
    void visitRecord() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QString other = f.patient("ريم");
        const QString first = f.clinic->startVisit(p);
        f.clinic->finishVisit(first);
        f.clinic->finishVisit(f.clinic->startVisit(other));
        const QString visit = f.clinic->startVisit(p);
        const Rows rx{Row{{"name", "Amoclav 625"}, {"dose", "1×3"}},
                      Row{{"name", "Paracetamol 500"}, {"dose", "1×2"}}};
        f.clinic->prescribe(f.row("cl_visits", visit), rx, QString());

        const std::optional<VisitRecord> r = loadVisit(*f.clinic, visit, 10);
        QVERIFY(r);
        QCOMPARE(s(r->patient, "id"), p);
        QCOMPARE(r->previous.size(), 1);
        QCOMPARE(s(r->previous.first(), "id"), first);
        QVERIFY(r->prescription);
        QCOMPARE(r->lines.size(), 2);
        QCOMPARE(s(r->lines.at(0), "name"), QStringLiteral("Amoclav 625"));
        QCOMPARE(s(r->lines.at(1), "name"), QStringLiteral("Paracetamol 500"));
        QVERIFY(!loadVisit(*f.clinic, "missing", 10));
        QCOMPARE(loadVisit(*f.clinic, visit, 0)->previous.size(), 0);
    }

    void invoiceRecord() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QString id = f.clinic->charge(p, lines(2500, 2), "cash", 0);
        const std::optional<InvoiceRecord> r = loadInvoice(*f.clinic, id);
        QVERIFY(r && r->patient);
        QCOMPARE(s(*r->patient, "id"), p);
        QCOMPARE(r->lines.size(), 1);
        QCOMPARE(util::n(r->invoice.value("total")), 5000.0);
        QVERIFY(!loadInvoice(*f.clinic, "missing"));
    }
};

QTEST_APPLESS_MAIN(TestReads)
#include "tst_reads.moc"

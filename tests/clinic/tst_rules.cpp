// The clinic's rules as tables: which status may follow which through which action (and what
// each place offers), what is still owed on an invoice, and what can be stored as money.
#include "clinic/core/repo/appointment_status.h"
#include "clinic/core/repo/money_rule.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}
double n(const Row& r, const char* key) {
    return util::n(r.value(QLatin1String(key)));
}
} // namespace

class TestRules final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    // Every status against every plain change (set-status) through the repository: the
    // allowed ones change the status, the others are refused with the reason and change
    // nothing; a change to the status it has is no change.
    void statusChanges_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        const QStringList all{"booked", "arrived", "in_room", "done", "no_show", "cancelled"};
        const QSet<QString> allowed{
            "booked>arrived",    "no_show>arrived",  "arrived>in_room",
            "booked>no_show",    "booked>cancelled", "arrived>cancelled",
            "no_show>cancelled", "no_show>booked",   "cancelled>booked",
        };
        for (const QString& from : all)
            for (const QString& to : all)
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to))
                    << from << to << (from == to || allowed.contains(from + ">" + to));
    }
    void statusChanges() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        ClinicFixture f;
        const QString id =
            f.clinic->book(f.patient("أحمد"), QDateTime::currentDateTime().addSecs(3600));
        f.db().update("cl_appointments", id, {{"status", from}});
        const Row before = f.row("cl_appointments", id);
        if (allowed) {
            f.clinic->setStatus(id, to);
            QCOMPARE(s(f.row("cl_appointments", id), "status"), to);
        } else {
            QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->setStatus(id, to));
            QCOMPARE(f.row("cl_appointments", id), before);
        }
    }

    // The reasons name the appointment's state.
    void refusalsSaySo() {
        ClinicFixture f;
        const QString id =
            f.clinic->book(f.patient("أحمد"), QDateTime::currentDateTime().addSecs(3600));
        f.clinic->setStatus(id, "cancelled");
        try {
            f.clinic->arrive(id);
            QFAIL("arriving a cancelled appointment was accepted");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), QStringLiteral("الموعد ملغى، لا يمكن تسجيل وصوله."));
        }
        QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->arrive("missing"));
        QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->setStatus(id, "gone"));
    }

    // What each place offers, from the same table: the queue and the grid agree, nobody is
    // offered a change the repository refuses, and cancelling stops at the doctor's door.
    void placesOfferWhatTheTableAllows_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("doctor");
        QTest::addColumn<QStringList>("texts");
        using P = Appt::Place;
        const auto row = [](const char* name, P p, const char* st, bool doc, QStringList t) {
            QTest::newRow(name) << int(p) << QString(st) << doc << t;
        };
        row("card booked", P::queueCard, "booked", false, {"وصل"});
        row("card waiting, reception", P::queueCard, "arrived", false, {"أدخله للطبيب"});
        row("card waiting, doctor", P::queueCard, "arrived", true, {"أدخل للمعاينة"});
        row("card in room, doctor", P::queueCard, "in_room", true, {"متابعة المعاينة"});
        row("card in room, reception", P::queueCard, "in_room", false, {});
        row("card no-show", P::queueCard, "no_show", false, {"وصل"});
        row("menu booked", P::queueMenu, "booked", false, {"لم يحضر", "إلغاء الموعد"});
        row("menu waiting", P::queueMenu, "arrived", false, {"إلغاء الموعد"});
        row("menu in room", P::queueMenu, "in_room", true, {});
        row("menu cancelled", P::queueMenu, "cancelled", false, {"إعادة إلى محجوز"});
        row("menu done", P::queueMenu, "done", true, {});
        row("grid booked", P::gridMenu, "booked", false, {"وصل", "لم يحضر", "إلغاء الموعد"});
        row("grid waiting, doctor", P::gridMenu, "arrived", true,
            {"أدخل للمعاينة", "إلغاء الموعد"});
        row("grid in room", P::gridMenu, "in_room", false, {});
        row("grid no-show", P::gridMenu, "no_show", false,
            {"وصل", "إلغاء الموعد", "إعادة إلى محجوز"});
        row("grid cancelled", P::gridMenu, "cancelled", false, {"إعادة إلى محجوز"});
    }
    void placesOfferWhatTheTableAllows() {
        QFETCH(int, place);
        QFETCH(QString, status);
        QFETCH(bool, doctor);
        QFETCH(QStringList, texts);
        const Appt::Status st = *Appt::statusOf(status);
        QStringList shown;
        for (Appt::Action a : Appt::offered(Appt::Place(place), st, doctor)) {
            shown << Appt::actionText(a, status);
            QVERIFY(Appt::allowed(a, st));
        }
        QCOMPARE(shown, texts);
    }

    // "Still owes" is one rule: total and paid as stored in the currency's decimals, the
    // difference in its smallest units. A payment within half a unit of the total settles it;
    // a remainder of one unit is owed.
    void stillOwes_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("remaining");
        QTest::newRow("SYP 0.0005") << "SYP" << 1000.0 << 999.9995 << 0.0;
        QTest::newRow("SYP 0.001") << "SYP" << 1000.0 << 999.999 << 0.0;
        QTest::newRow("SYP 0.0015") << "SYP" << 1000.0 << 999.9985 << 0.0;
        QTest::newRow("USD 0.001") << "USD" << 10.0 << 9.999 << 0.0;
        QTest::newRow("USD 0.005") << "USD" << 10.0 << 9.995 << 0.0;
        QTest::newRow("USD 0.01") << "USD" << 10.0 << 9.99 << 0.01;
        QTest::newRow("JOD 0.0005") << "JOD" << 1.0 << 0.9995 << 0.0;
        QTest::newRow("JOD 0.001") << "JOD" << 1000.0 << 999.999 << 0.001;
        QTest::newRow("JOD 0.0015") << "JOD" << 1.0 << 0.9985 << 0.001;
        QTest::newRow("overpaid") << "SYP" << 1000.0 << 1500.0 << 0.0;
        QTest::newRow("paid unreadable")
            << "SYP" << 1000.0 << std::numeric_limits<double>::quiet_NaN() << 1000.0;
    }
    void stillOwes() {
        QFETCH(QString, currency);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, remaining);
        Money::setCurrency(currency);
        QCOMPARE(MoneyRule::remaining(total, paid), remaining);
        QCOMPARE(MoneyRule::owes(total, paid), remaining > 0);
    }

    // The patient's payments settle his invoices' remainders oldest first; each invoice takes
    // at most what it still owes, and what is left over is credit. Invoices are given as
    // (total, paid when written), oldest first.
    void paymentsSettleOldestFirst_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QList<double>>("invoices");
        QTest::addColumn<double>("payments");
        QTest::addColumn<QList<double>>("since");
        QTest::addColumn<double>("credit");
        using L = QList<double>;
        QTest::newRow("50,000 on 150,000") << "SYP" << L{150000, 0} << 50000.0 << L{50000} << 0.0;
        QTest::newRow("the first and part of the second")
            << "SYP" << L{100000, 0, 80000, 0} << 130000.0 << L{100000, 30000} << 0.0;
        QTest::newRow("paid when written counts first")
            << "SYP" << L{100000, 60000, 80000, 0} << 50000.0 << L{40000, 10000} << 0.0;
        QTest::newRow("a paid invoice takes nothing")
            << "SYP" << L{5000, 5000, 3000, 1000} << 1500.0 << L{0, 1500} << 0.0;
        QTest::newRow("more than owed")
            << "SYP" << L{150000, 0, 20000, 5000} << 200000.0 << L{150000, 15000} << 35000.0;
        QTest::newRow("no payment") << "SYP" << L{150000, 0} << 0.0 << L{0} << 0.0;
        QTest::newRow("only credit") << "SYP" << L{} << 7000.0 << L{} << 7000.0;
        // Three decimals, counted in their smallest unit: no residue of 0.1 + 0.2.
        QTest::newRow("JOD thousandths")
            << "JOD" << L{0.3, 0.1, 0.5, 0} << 0.4 << L{0.2, 0.2} << 0.0;
    }
    void paymentsSettleOldestFirst() {
        QFETCH(QString, currency);
        QFETCH(QList<double>, invoices);
        QFETCH(double, payments);
        QFETCH(QList<double>, since);
        QFETCH(double, credit);
        Money::setCurrency(currency);
        QList<MoneyRule::Owing> owing;
        for (qsizetype k = 0; k + 1 < invoices.size(); k += 2)
            owing.append({invoices.at(k), invoices.at(k + 1)});
        const MoneyRule::Settled settled = MoneyRule::settle(owing, payments);
        QCOMPARE(settled.since, since);
        QCOMPARE(settled.credit, credit);
        Money::setCurrency(QStringLiteral("SYP"));
    }

    // Stored amounts are in the currency's decimals, so the stored total is exactly the
    // stored subtotal less the stored discount; JOD has three decimals.
    void invoicesAddUpInTheirCurrency_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("total");
        QTest::newRow("SYP, a tiny discount") << "SYP" << 10000.0 << 0.0049 << 10000.0 << 10000.0;
        QTest::newRow("USD cents") << "USD" << 10.555 << 0.004 << 10.56 << 10.56;
        QTest::newRow("JOD thousandths") << "JOD" << 10.5555 << 0.0015 << 10.556 << 10.554;
    }
    void invoicesAddUpInTheirCurrency() {
        QFETCH(QString, currency);
        QFETCH(double, price);
        QFETCH(double, discount);
        QFETCH(double, subtotal);
        QFETCH(double, total);
        ClinicFixture f("owner", currency);
        const Row inv = f.row("cl_invoices", f.clinic->charge(f.patient("أحمد"),
                                                              {{{"name", "كشف"}, {"price", price}}},
                                                              "cash", 0.0, {}, {}, discount));
        QCOMPARE(n(inv, "subtotal"), subtotal);
        QCOMPARE(n(inv, "total"), total);
        QCOMPARE(n(inv, "subtotal") - n(inv, "discount"), n(inv, "total"));
    }

    // A payment smaller than the currency's unit is no payment; one in decimals is rounded.
    void paymentsInTheCurrencysDecimals() {
        ClinicFixture syp;
        const QString p = syp.patient("أحمد");
        QVERIFY_THROWS_EXCEPTION(ClinicError, syp.clinic->payment(p, 0.4, "cash"));
        QCOMPARE(n(syp.row("cl_payments", syp.clinic->payment(p, 999.6, "cash")), "amount"),
                 1000.0);
        ClinicFixture jod("owner", "JOD");
        QCOMPARE(
            n(jod.row("cl_payments", jod.clinic->payment(jod.patient("ليلى"), 1.23456, "cash")),
              "amount"),
            1.235);
    }

    // The balance reads a missing total or paid amount as 0, as the server does, so the two
    // never disagree about a row that came without one.
    void balanceReadsMissingAmountsAsTheServerDoes() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QString inv = f.clinic->charge(p, {{{"name", "كشف"}, {"price", 10000}}}, "cash", 0.0);
        f.db().exec("UPDATE cl_invoices SET paid = NULL WHERE id = ?", {inv});
        f.clinic->payment(p, 1000, "cash");
        QCOMPARE(n(f.row("cl_patients", p), "balance"), 9000.0);
    }
};

QTEST_APPLESS_MAIN(TestRules)
#include "tst_rules.moc"

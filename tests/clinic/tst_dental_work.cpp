// DentalWork on a real database: entering findings and work (statuses, teeth, faces, jaws,
// prices, services, plans), the plan's life (done by its last item, undo with and without a
// plan, billed work kept), billing in one invoice, the quotation's totals, and who may write.
#include "clinic/core/dental/dental_model.h"
#include "clinic/core/dental/dental_work.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QTest>

using DentalWork::Entry;

namespace {
// The tests take an empty result to mean that a column is not set. A misspelt key looks just the
// same, so check the spelling when an isEmpty() test passes unexpectedly.
QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}
double n(const Row& r, const char* key) {
    return util::n(r.value(QLatin1String(key)));
}

// A clinic with one patient, built anew in each test and for each data row, so that nothing
// carries over. The patient is created under the given role, which works for reception too; it is
// dental entries that this role is refused.
struct DentalFixture : ClinicFixture {
    QString pid;
    explicit DentalFixture(const QString& role = QStringLiteral("owner")) : ClinicFixture(role) {
        pid = patient("ليلى");
    }
    // Adds a price list entry that dental entries find by its code. Call it before add(): an entry
    // without a typed price takes its price from here at that moment.
    QString service(const QString& code, double price, bool active = true) {
        return db().insert("cl_services", {{"name", dental::dentalLabel(code)},
                                           {"kind", "treatment"},
                                           {"code", code},
                                           {"price", price},
                                           {"is_active", active ? 1 : 0}});
    }
    // Enters one piece of work for the fixture's patient and returns the number of rows stored,
    // one per valid tooth. No price means the service's price, which is not the same as 0; an
    // empty visit means the entry was made outside a visit.
    int add(const QString& code, const QString& status, QList<int> teeth = {16},
            std::optional<double> price = {}, const QMap<int, QString>& faces = {},
            const QString& jaw = "both", const QString& visit = {}) {
        Entry e;
        e.patientId = pid;
        e.teeth = std::move(teeth);
        e.code = code;
        e.status = status;
        e.price = price;
        e.faces = faces;
        e.jaw = jaw;
        e.visitId = visit;
        return DentalWork::addDental(*clinic, e);
    }
    Rows items() { return DentalWork::items(*clinic, pid); }
    // Relies on items() returning rows in entry order and on at least one row being there: last()
    // on an empty list is invalid.
    Row last() { return items().last(); }
    QString visit() { return clinic->startVisit(pid); }
};
} // namespace

class TestDentalWork final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    // One entry → the stored row: status, price, plan, service, tooth, faces, jaw.
    void addDental_data() {
        // The stored column packs seven values of the row into one string. Plan and service are
        // reduced to yes or no because their ids differ from run to run, and tooth 0 means that
        // the work belongs to no single tooth.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<int>>("teeth");
        QTest::addColumn<QString>("jaw");
        QTest::addColumn<QString>("faces"); // on tooth 16
        QTest::addColumn<QString>("stored");
        // stored: status|price|plan?|service?|tooth|surfaces|jaw
        QTest::newRow("finding planned is existing, free, no plan, no service")
            << "caries"
            << "planned" << QList<int>{16} << "both"
            << "O"
            << "existing|0|no|no|16|O|";
        QTest::newRow("scaling without a tooth") << "scaling"
                                                 << "planned" << QList<int>{} << "both"
                                                 << ""
                                                 << "planned|150|yes|yes|0||";
        // Tooth 11 is passed in but 0 is stored: orthodontic work belongs to a jaw, so the tooth
        // is dropped. Done work joins a plan just as planned work does.
        QTest::newRow("ortho upper jaw") << "ortho"
                                         << "done" << QList<int>{11} << "upper"
                                         << ""
                                         << "done|0|yes|no|0||upper";
        // Both jaws are stored as an empty jaw, the same form that dentalOrtho reads as covering
        // upper and lower.
        QTest::newRow("ortho both jaws stores none") << "ortho"
                                                     << "planned" << QList<int>{} << "both"
                                                     << ""
                                                     << "planned|0|yes|no|0||";
        QTest::newRow("jaw ignored off orthodontics") << "whitening"
                                                      << "existing" << QList<int>{} << "lower"
                                                      << ""
                                                      << "existing|0|no|no|0||";
        // A code without a service is accepted at price 0 and still goes into the plan.
        QTest::newRow("crown without service") << "crown"
                                               << "planned" << QList<int>{16} << "both"
                                               << ""
                                               << "planned|0|yes|no|16||";
        QTest::newRow("faces only on face-based codes") << "rct"
                                                        << "done" << QList<int>{16} << "both"
                                                        << "MO"
                                                        << "done|0|yes|no|16||";
        // The service at 150 is found and linked, yet the price stays 0 and no plan is opened,
        // since the work was there before.
        QTest::newRow("existing work is free") << "scaling"
                                               << "existing" << QList<int>{} << "both"
                                               << ""
                                               << "existing|0|no|yes|0||";
    }
    void addDental() {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(QList<int>, teeth);
        QFETCH(QString, jaw);
        QFETCH(QString, faces);
        QFETCH(QString, stored);
        DentalFixture f;
        f.service("scaling", 150);
        f.service("caries", 99);
        // The count is 1 for an empty tooth list as well: whole-mouth work stores one row with
        // tooth 0. Face letters are passed for tooth 16 in each case, so the rows also show where
        // they are ignored.
        QCOMPARE(f.add(code, status, teeth, {}, {{16, faces}}, jaw), 1);
        const Row r = f.last();
        // QString::number writes 150.0 as "150", which is why the table holds prices without
        // decimals.
        const QString got = QStringList{s(r, "status"),
                                        QString::number(n(r, "price")),
                                        s(r, "plan_id").isEmpty() ? "no" : "yes",
                                        s(r, "service_id").isEmpty() ? "no" : "yes",
                                        s(r, "tooth"),
                                        s(r, "surfaces"),
                                        s(r, "jaw")}
                                .join('|');
        QCOMPARE(got, stored);
        QCOMPARE(s(r, "doctor_id"), QStringLiteral("41"));
    }

    // 16 and 17, chip O, face M picked on 16, filling done: MO and O, visit and time set.
    void facesOnTwoTeeth_data() {
        QTest::addColumn<bool>("inVisit");
        QTest::newRow("patient screen") << false;
        QTest::newRow("visit screen") << true;
    }
    void facesOnTwoTeeth() {
        QFETCH(bool, inVisit);
        DentalFixture f;
        f.service("filling", 200);
        const QString visit = inVisit ? f.visit() : QString();
        // The second 16 is a duplicate and 0 and -3 are no teeth, so five numbers leave two rows.
        // The faces of 16 go in as OM and must be stored as MO.
        QCOMPARE(f.add("filling", "done", {16, 17, 16, 0, -3}, std::nullopt,
                       {{16, "OM"}, {17, "O"}}, "both", visit),
                 2);
        const Rows r = f.items();
        QCOMPARE(r.size(), 2);
        QCOMPARE(s(r[0], "tooth"), QStringLiteral("16"));
        QCOMPARE(s(r[0], "surfaces"), QStringLiteral("MO"));
        QCOMPARE(s(r[1], "surfaces"), QStringLiteral("O"));
        // Holds for each tooth: the full price of 200 is stored on both rows and not split between
        // them. Outside a visit the expected id is an empty string, which matches a row without
        // one.
        for (const Row& row : r) {
            QCOMPARE(s(row, "visit_id"), visit);
            QVERIFY(util::parseUtc(row.value("done_at")));
            QCOMPARE(n(row, "price"), 200.0);
        }
        // One entry over several teeth opens a single plan that its rows share, even though the
        // work is already done.
        QCOMPARE(s(r[0], "plan_id"), s(r[1], "plan_id"));
    }

    void typedPriceWinsAndInactiveServiceIgnored() {
        DentalFixture f;
        f.service("crown", 900, false);
        // The typed 750 would beat the 900 in any case, so the price alone says nothing about the
        // inactive service. The empty service_id below is what shows it was skipped.
        f.add("crown", "planned", {21}, 750.0);
        QCOMPARE(n(f.last(), "price"), 750.0);
        QVERIFY(s(f.last(), "service_id").isEmpty());
        // A negative price is raised to 0 and the entry is kept, not refused.
        f.add("crown", "planned", {22}, -40.0);
        QCOMPARE(n(f.last(), "price"), 0.0);
    }

    void refusals_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("teeth");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown code") << "owner"
                                      << "laser" << QList<int>{16} << "إجراء غير معروف";
        QTest::newRow("no tooth") << "owner"
                                  << "filling" << QList<int>{} << "اختر سناً أولاً.";
        // Bad numbers are removed before the check for an empty list, so this ends in the same
        // message as no tooth at all.
        QTest::newRow("only bad teeth") << "owner"
                                        << "crown" << QList<int>{0, -2} << "اختر سناً أولاً.";
        // Code and tooth are valid here, so the role is the one reason left for the refusal.
        QTest::newRow("receptionist")
            << "reception"
            << "filling" << QList<int>{16} << "مخطط الأسنان وخطة العلاج للطبيب وحده.";
    }
    void refusals() {
        QFETCH(QString, role);
        QFETCH(QString, code);
        QFETCH(QList<int>, teeth);
        QFETCH(QString, message);
        DentalFixture f(role);
        // QFAIL ends the test when nothing is thrown. Any exception other than ClinicError is not
        // caught here and fails the test too.
        try {
            f.add(code, "planned", teeth);
            QFAIL("not refused");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), message);
        }
        // A refusal must leave no trace: neither an item nor an empty plan opened ahead of the
        // check.
        QVERIFY(f.items().isEmpty());
        QVERIFY(!DentalWork::openPlan(*f.clinic, f.pid));
    }

    void acceptedPlanDoneByItsLastItem() {
        DentalFixture f;
        f.add("filling", "planned", {16}, 100.0);
        f.add("crown", "planned", {17}, 300.0);
        // A copy of the plan as it was before accepting. It serves for its id from here on; each
        // later status has to be read again from the table.
        const Row plan = *DentalWork::openPlan(*f.clinic, f.pid);
        QCOMPARE(s(plan, "title"), QStringLiteral("خطة العلاج"));
        QCOMPARE(s(plan, "status"), QStringLiteral("proposed"));
        DentalWork::accept(*f.clinic, s(plan, "id"));
        QCOMPARE(s(f.row("cl_treatment_plans", s(plan, "id")), "status"),
                 QStringLiteral("accepted"));
        QVERIFY(util::parseUtc(f.row("cl_treatment_plans", s(plan, "id")).value("accepted_at")));
        const Rows r = f.items();
        // One of the two items is done, but the crown is still planned, so the plan must stay
        // accepted.
        DentalWork::dentalDone(*f.clinic, s(r[0], "id"));
        QCOMPARE(s(f.row("cl_treatment_plans", s(plan, "id")), "status"),
                 QStringLiteral("accepted"));
        const QString visit = f.visit();
        // The last planned item closes the plan by itself, with no separate call. The visit given
        // here is stored on the item, although the item was entered without one.
        DentalWork::dentalDone(*f.clinic, s(r[1], "id"), visit);
        QCOMPARE(s(f.row("cl_treatment_plans", s(plan, "id")), "status"), QStringLiteral("done"));
        QCOMPARE(s(f.row("cl_dental_items", s(r[1], "id")), "visit_id"), visit);
        QVERIFY(!DentalWork::openPlan(*f.clinic, f.pid));
        // The next planned entry opens a new proposed plan.
        f.add("rct", "planned", {26});
        const auto next = DentalWork::openPlan(*f.clinic, f.pid);
        QVERIFY(next);
        // A finished plan is not reopened: the new item goes into a plan with its own id, which
        // starts again as proposed.
        QVERIFY(s(*next, "id") != s(plan, "id"));
        QCOMPARE(s(*next, "status"), QStringLiteral("proposed"));
        QCOMPARE(s(f.last(), "plan_id"), s(*next, "id"));
    }

    void undo_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("withPlan");
        QTest::addColumn<QString>("after"); // "planned" or "removed"
        // Undo goes back one step for done work in a plan, and removes the item in the other
        // cases. A second undo on the same item would meet the planned row below and remove it.
        QTest::newRow("done in a plan returns to it") << "done" << true << "planned";
        QTest::newRow("planned is removed") << "planned" << true << "removed";
        QTest::newRow("done without plan is removed") << "done" << false << "removed";
        QTest::newRow("existing is removed") << "existing" << false << "removed";
    }
    void undo() {
        QFETCH(QString, status);
        QFETCH(bool, withPlan);
        QFETCH(QString, after);
        DentalFixture f;
        const QString visit = f.visit();
        f.add("filling", status, {36}, 80.0, {}, "both", visit);
        const QString id = s(f.last(), "id");
        // add() puts done work into a plan, so the case without one has to be made directly in the
        // table. For existing work the column is empty already and the update changes nothing.
        if (!withPlan) f.db().update("cl_dental_items", id, {{"plan_id", QVariant()}});
        DentalWork::dentalUndo(*f.clinic, id);
        const Row r = f.row("cl_dental_items", id);
        if (after == "removed") {
            // Removal sets deleted_at and keeps the row, so it can still be read by id while
            // items() leaves it out.
            QVERIFY(!s(r, "deleted_at").isEmpty());
            QVERIFY(f.items().isEmpty());
        } else {
            QCOMPARE(s(r, "status"), QStringLiteral("planned"));
            // Back in the plan the item must look as if it had not been carried out: the time and
            // the visit are cleared to NULL along with the status.
            QVERIFY(r.value("done_at").isNull());
            QVERIFY(r.value("visit_id").isNull());
        }
    }

    void billing() {
        DentalFixture f;
        const QString visit = f.visit();
        // None of the items is entered within a visit; the visit reaches the invoice through
        // dentalBill. The three billable ones come to 200 + 500 + 150 = 850.
        f.add("filling", "done", {16}, 200.0, {{16, "MO"}});
        f.add("rct", "done", {36}, 500.0);
        f.add("scaling", "done", {}, 150.0);
        f.add("xray", "done", {}, 0.0);          // free work is never billed
        f.add("crown", "planned", {11}, 900.0);  // planned work waits
        f.add("veneer", "existing", {21}, 50.0); // existing work is free
        // Three of the six items qualify: done, priced above 0 and not yet on an invoice.
        QCOMPARE(DentalWork::dentalUnbilled(*f.clinic, f.pid).size(), 3);
        // The 100 is the part paid at once, so paid must read 100 against a total of 850 instead
        // of the full sum.
        const QString invoice = DentalWork::dentalBill(*f.clinic, f.pid, "cash", 100.0, visit);
        const Row inv = f.row("cl_invoices", invoice);
        QCOMPARE(n(inv, "total"), 850.0);
        QCOMPARE(n(inv, "paid"), 100.0);
        QCOMPARE(s(inv, "visit_id"), visit);
        // Ordering by rowid returns the lines as they were inserted, which must match the order in
        // which the work was entered.
        const Rows lines = f.db().q(
            "SELECT name, qty, price FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY rowid",
            {invoice});
        QCOMPARE(lines.size(), 3);
        QCOMPARE(s(lines[0], "name"), QStringLiteral("حشوة · 16 (MO)"));
        QCOMPARE(s(lines[1], "name"), QStringLiteral("معالجة لبية · 36"));
        QCOMPARE(s(lines[2], "name"), QStringLiteral("تنظيف وتلميع · كامل الفم"));
        for (const Row& l : lines)
            QCOMPARE(n(l, "qty"), 1.0);
        // Each match adds 1. A result of 3 shows that the free, planned and existing items were
        // not linked to the invoice along with the billed ones.
        int billedCount = 0;
        for (const Row& r : f.items())
            billedCount += s(r, "invoice_id") == invoice;
        QCOMPARE(billedCount, 3);
        QVERIFY(DentalWork::dentalUnbilled(*f.clinic, f.pid).isEmpty());

        // Billed work cannot be undone or re-priced; nothing more to bill.
        const QString first = s(f.items().first(), "id");
        // The whole row is kept for comparison, so a refused call that had already changed some
        // column would be noticed, not just a changed price or status.
        const Row before = f.row("cl_dental_items", first);
        QVERIFY_THROWS_EXCEPTION(ClinicError, DentalWork::dentalUndo(*f.clinic, first));
        QVERIFY_THROWS_EXCEPTION(ClinicError, DentalWork::setPrice(*f.clinic, first, 1));
        QCOMPARE(f.row("cl_dental_items", first), before);
        // With every billable item linked, a second bill is refused with a message and does not
        // create an empty invoice.
        try {
            DentalWork::dentalBill(*f.clinic, f.pid, "cash", std::nullopt);
            QFAIL("billed twice");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), QStringLiteral("لا أعمال منجزة غير مفوترة."));
        }
    }

    // A charge the repository refuses bills nothing: no invoice, no item linked.
    void failedChargeLinksNothing() {
        DentalFixture f;
        f.add("rct", "done", {36}, 500.0);
        const QString other = f.patient("سامر");
        // The visit belongs to another patient, which is what makes the charge fail after valid
        // unbilled work has been found.
        const QString foreignVisit = f.clinic->startVisit(other);
        QVERIFY_THROWS_EXCEPTION(ClinicError, DentalWork::dentalBill(*f.clinic, f.pid, "cash",
                                                                     std::nullopt, foreignVisit));
        // Both halves are needed: an item linked to an invoice that was not created would vanish
        // from the unbilled list and could no longer be charged.
        QCOMPARE(DentalWork::dentalUnbilled(*f.clinic, f.pid).size(), 1);
        QCOMPARE(util::i(f.db().scalar("SELECT COUNT(*) FROM cl_invoices")), 0);
    }

    void planPrint_data() {
        QTest::addColumn<double>("discount");
        QTest::addColumn<QStringList>("totals");
        // With a discount of 0 its line is left out, so two totals are printed instead of three.
        // The sum is 300 + 200 = 500, and a discount of 50 leaves 450.
        QTest::newRow("no discount") << 0.0 << QStringList{"المجموع=500 ل.س", "الإجمالي=500 ل.س"};
        QTest::newRow("discount 50")
            << 50.0 << QStringList{"المجموع=500 ل.س", "الخصم=50 ل.س", "الإجمالي=450 ل.س"};
    }
    void planPrint() {
        QFETCH(double, discount);
        QFETCH(QStringList, totals);
        DentalFixture f;
        f.add("crown", "planned", {11}, 300.0);
        // Done work stays in the quotation next to planned work and counts in its sum.
        f.add("filling", "done", {36}, 200.0, {{36, "MOD"}});
        const Row plan = *DentalWork::openPlan(*f.clinic, f.pid);
        DentalWork::setDiscount(*f.clinic, s(plan, "id"), discount);
        // The plan is fetched again because the copy above was read before setDiscount and still
        // holds the old discount.
        const auto view = DentalWork::planView(f.items(), DentalWork::openPlan(*f.clinic, f.pid));
        QCOMPARE(view.total(), 500.0 - discount);
        const PrintDoc doc =
            DentalWork::planDoc(*f.clinic->patient(f.pid), view.items, view.discount);
        QCOMPARE(doc.title, QStringLiteral("خطة العلاج"));
        QVERIFY(doc.number.isEmpty());
        // Just the start is compared, since the file number that follows is assigned by the
        // clinic.
        QVERIFY(doc.info.startsWith(QStringLiteral("المريض: ليلى — ملف ")));
        QCOMPARE(doc.lines.size(), 2);
        QCOMPARE(doc.lines[1].name, QStringLiteral("حشوة · 36 (MOD)"));
        QCOMPARE(doc.lines[1].detail, QStringLiteral("منجز"));
        QCOMPARE(doc.lines[0].detail, QStringLiteral("مخطط"));
        // Amounts on the lines are bare numbers; the currency appears in the totals.
        QCOMPARE(doc.lines[0].amount, QStringLiteral("300"));
        QStringList got;
        // Label and amount are joined into one string per total, so a single comparison checks the
        // texts, the amounts and their order.
        for (const auto& [label, amount] : doc.totals)
            got << label + "=" + amount;
        QCOMPARE(got, totals);
    }

    void priceAndDiscountNeverNegative() {
        DentalFixture f;
        f.add("crown", "planned", {11}, 300.0);
        const QString id = s(f.last(), "id");
        // Values below zero are stored as 0 without an exception, the same rule add() follows for
        // a typed price. The discount is held to it as well, since a negative one would raise the
        // total.
        DentalWork::setPrice(*f.clinic, id, -5);
        QCOMPARE(n(f.row("cl_dental_items", id), "price"), 0.0);
        const QString plan = s(*DentalWork::openPlan(*f.clinic, f.pid), "id");
        DentalWork::setDiscount(*f.clinic, plan, -20);
        QCOMPARE(n(f.row("cl_treatment_plans", plan), "discount"), 0.0);
    }
};

QTEST_APPLESS_MAIN(TestDentalWork)
#include "tst_dental_work.moc"

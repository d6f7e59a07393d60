// DentalWork: entering dental items, the treatment plan, billing and the quotation.
#include "clinic/core/dental/dental_work.h"

#include "clinic/core/dental/dental_model.h"
#include "clinic/core/repo/clinic.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace DentalWork {

namespace {

// Turns what the dental chart enters into rows of cl_dental_items and cl_treatment_plans, and
// reads them back for the chart, the bill and the quotation. addDental ties planned and done work
// to the patient's open plan; dentalDone and dentalUndo move an item between planned and done, and
// dentalBill ties done items to an invoice through invoice_id. Once that column is set,
// dentalDone, dentalUndo and setPrice refuse the item. addDental, dentalDone and dentalBill do
// their writes inside one transaction, while planView, unbilledOf and planDoc only compute from
// rows the caller already holds.
const QString kItems = QStringLiteral("cl_dental_items");
const QString kPlans = QStringLiteral("cl_treatment_plans");

// The tests on deleted_at, plan_id, visit_id and invoice_id in this namespace go through this:
// empty text means the column is not set.
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The id of the signed-in user for the doctor_id columns. With no user, or a user without an id,
// it is an invalid QVariant, so the row is written without a doctor instead of failing.
QVariant memberId(const Clinic& clinic) {
    const auto& user = clinic.desk().user();
    const QJsonValue id = user ? user->value(QStringLiteral("id")) : QJsonValue();
    return id.isUndefined() || id.isNull() ? QVariant() : id.toVariant();
}

// Keeps an unset link or text as NULL in the table, not as an empty string.
QVariant orNull(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Entering and changing dental work is a doctor's; the repository refuses anyone else
// whatever the screen shows.
void requireDoctor(const Clinic& clinic) {
    // Two separate conditions: the permission for records work, then being a doctor. A member who
    // passes the first but is no doctor gets the Arabic message below.
    clinic._require(Clinic::Work::records);
    if (!clinic.desk().isDoctor())
        throw ClinicError(QStringLiteral("مخطط الأسنان وخطة العلاج للطبيب وحده."));
}

// The live item `id` of the dental chart.
Row liveItem(const Clinic& clinic, const QString& id) {
    const auto item = clinic.db().find(kItems, id);
    if (!item || !text(*item, "deleted_at").isEmpty())
        throw ClinicError(QStringLiteral("العمل غير موجود."));
    return *item;
}

// Brings a typed amount into the range the tables keep: rounded money, zero or more. -5, NaN and
// infinity all become 0.
double notNegative(double value) {
    return std::isfinite(value) && value > 0 ? Money::round(value) : 0.0;
}

} // namespace

ChartData chartData(const Clinic& clinic, const QString& patientId) {
    return {items(clinic, patientId), openPlan(clinic, patientId)};
}

QString chartMode(const Clinic& clinic) {
    const auto stored = clinic.db().getJson(QStringLiteral("dental_mode"));
    // A missing setting, or any stored mode other than "3d", reads as "2d", so callers handle just
    // two values.
    return stored && stored->value(QStringLiteral("mode")).toString() == QLatin1String("3d")
               ? QStringLiteral("3d")
               : QStringLiteral("2d");
}

void setChartMode(Clinic& clinic, const QString& mode) {
    // The same rule as in chartMode, applied before storing: an unknown mode is kept as "2d".
    const QString kept = mode == QLatin1String("3d") ? mode : QStringLiteral("2d");
    clinic.db().putJson(QStringLiteral("dental_mode"), {{QStringLiteral("mode"), kept}});
}

Rows items(const Clinic& clinic, const QString& patientId) {
    // Rows written within one second share created_at; their ids (made in creation order)
    // keep the entry order.
    return clinic.db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND "
                                        "deleted_at IS NULL ORDER BY created_at, id"),
                         {patientId});
}

std::optional<Row> openPlan(const Clinic& clinic, const QString& patientId) {
    // A plan whose status became "done" no longer matches, so the next planned work opens a new
    // plan. Sorting by id after created_at settles which of two plans created in the same second
    // is the newest.
    return clinic.db().one(
        QStringLiteral("SELECT * FROM cl_treatment_plans WHERE patient_id = ? AND status IN "
                       "('proposed','accepted') AND deleted_at IS NULL ORDER BY created_at "
                       "DESC, id DESC"),
        {patientId});
}

QString plan(Clinic& clinic, const QString& patientId) {
    requireDoctor(clinic);
    clinic._checkPatient(patientId);
    // Calling this again is harmless while a plan is open: the same id comes back and nothing is
    // inserted.
    if (const auto open = openPlan(clinic, patientId)) return text(*open, "id");
    LocalDb& db = clinic.db();
    // Inside addDental's transaction this joins it; alone it is a transaction of its own.
    return db.tx([&](LocalDb::Tx& tx) {
        return db.insert(kPlans,
                         {{QStringLiteral("patient_id"), patientId},
                          {QStringLiteral("title"), QStringLiteral("خطة العلاج")},
                          {QStringLiteral("status"), QStringLiteral("proposed")},
                          {QStringLiteral("discount"), 0},
                          {QStringLiteral("doctor_id"), memberId(clinic)}},
                         &tx);
    });
}

int addDental(Clinic& clinic, const Entry& entry) {
    // The code, the permission, the links, the status, the teeth and the price are all checked
    // before the transaction starts, so a refused entry writes nothing, not even an empty plan.
    const dental::Code* code = dental::codeOf(entry.code);
    if (!code) throw ClinicError(QStringLiteral("إجراء غير معروف"));
    requireDoctor(clinic);
    clinic._checkLinks(entry.patientId, entry.visitId, {});

    // A finding is a diagnosis, so the status chosen on screen is ignored for it and it is stored
    // as "existing".
    const QString status = code->finding ? QStringLiteral("existing") : entry.status;
    if (status != QLatin1String("planned") && status != QLatin1String("done") &&
        status != QLatin1String("existing"))
        throw ClinicError(QStringLiteral("حالة غير معروفة."));
    QList<int> teeth;
    // Whole-mouth codes ignore the chosen teeth and give one row with tooth 0. For other codes,
    // zero, negative and repeated numbers are dropped: {11, 0, 11, 12} gives two rows, for 11 and
    // 12.
    if (code->wholeMouth) {
        teeth << 0;
    } else {
        for (const int t : entry.teeth)
            if (t > 0 && !teeth.contains(t)) teeth << t;
    }
    if (teeth.isEmpty()) throw ClinicError(QStringLiteral("اختر سناً أولاً."));
    // Infinity and NaN are refused here with a message; a negative price passes and becomes 0 in
    // notNegative below.
    if (entry.price && !std::isfinite(*entry.price))
        throw ClinicError(QStringLiteral("السعر غير صالح."));

    LocalDb& db = clinic.db();
    // The service is matched by the dental code itself. A service whose is_active was never set
    // counts as active; when none matches, the item has no service_id and its default price is 0.
    const auto service =
        db.one(QStringLiteral("SELECT * FROM cl_services WHERE code = ? AND deleted_at IS NULL AND "
                              "(is_active = 1 OR is_active IS NULL)"),
               {entry.code});
    // A typed price wins even when it is 0. With a service priced at 50: no typed price gives 50,
    // a typed 0 gives 0, a typed -20 gives 0.
    const double unit = notNegative(
        entry.price ? *entry.price : (service ? util::n(service->value("price")) : 0.0));
    // True for done work as well as planned work: both join the open plan, which is what later
    // lets dentalUndo return a done item to it. Findings and existing work stay outside any plan.
    const bool planned =
        !code->finding && (status == QLatin1String("planned") || status == QLatin1String("done"));
    const bool done = status == QLatin1String("done");
    // Findings and work that was there before are recorded at price 0 whatever was typed, which
    // also keeps them out of dentalUnbilled.
    const bool free = code->finding || status == QLatin1String("existing");
    // Only an orthodontic code for a single jaw stores a jaw; "both", or a jaw sent with another
    // code, is stored as NULL.
    const QString jaw = dental::isOrtho(entry.code) && (entry.jaw == QLatin1String("upper") ||
                                                        entry.jaw == QLatin1String("lower"))
                            ? entry.jaw
                            : QString();

    return db.tx([&](LocalDb::Tx& tx) {
        // The plan is opened inside the transaction, so a failing insert further down does not
        // leave a new plan without items.
        const QString planId = planned ? plan(clinic, entry.patientId) : QString();
        // Taken once before the loop, so all teeth of one entry share the same done_at.
        const QString now = util::nowUtc();
        for (const int tooth : teeth) {
            // A tooth missing from the map gives no letters, and the column stays NULL. Letters
            // are put in the stored order without repeats: "LMM" becomes "ML".
            const QString faces =
                code->surfaceBased ? dental::orderedFaces(entry.faces.value(tooth)) : QString();
            db.insert(kItems,
                      {{QStringLiteral("patient_id"), entry.patientId},
                       {QStringLiteral("plan_id"), orNull(planId)},
                       {QStringLiteral("visit_id"), done ? orNull(entry.visitId) : QVariant()},
                       {QStringLiteral("service_id"),
                        !code->finding && service ? service->value("id") : QVariant()},
                       {QStringLiteral("tooth"), tooth},
                       {QStringLiteral("surfaces"), orNull(faces)},
                       {QStringLiteral("code"), entry.code},
                       {QStringLiteral("jaw"), orNull(jaw)},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("price"), free ? 0.0 : unit},
                       {QStringLiteral("done_at"), done ? QVariant(now) : QVariant()},
                       {QStringLiteral("doctor_id"), memberId(clinic)}},
                      &tx);
        }
        return int(teeth.size());
    });
}

void dentalDone(Clinic& clinic, const QString& itemId, const QString& visitId) {
    requireDoctor(clinic);
    const Row item = liveItem(clinic, itemId);
    if (billed(item)) throw ClinicError(QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
    // Without a new visit the item keeps the one it already has; the check below covers whichever
    // of the two will be stored.
    const QString visit = visitId.isEmpty() ? text(item, "visit_id") : visitId;
    clinic._checkLinks(text(item, "patient_id"), visit, {});
    LocalDb& db = clinic.db();
    db.tx([&](LocalDb::Tx& tx) {
        // The doctor already on the item stays; the signed-in user is filled in just when there is
        // none.
        const QVariant doctor = text(item, "doctor_id").isEmpty()
                                    ? memberId(clinic)
                                    : item.value(QStringLiteral("doctor_id"));
        db.update(kItems, itemId,
                  {{QStringLiteral("status"), QStringLiteral("done")},
                   {QStringLiteral("done_at"), util::nowUtc()},
                   {QStringLiteral("visit_id"), orNull(visit)},
                   {QStringLiteral("doctor_id"), doctor}},
                  &tx);
        const QString planId = text(item, "plan_id");
        if (planId.isEmpty()) return;
        // Runs after the update above, in the same transaction, so the item just marked is no
        // longer counted. With two planned items, the first call finds one left and leaves the
        // plan as it is; the second finds none and closes the plan.
        const auto left = db.one(QStringLiteral("SELECT id FROM cl_dental_items WHERE plan_id = ? "
                                                "AND status = 'planned' AND deleted_at IS NULL"),
                                 {planId});
        if (!left)
            db.update(kPlans, planId, {{QStringLiteral("status"), QStringLiteral("done")}}, &tx);
    });
}

void dentalUndo(Clinic& clinic, const QString& itemId) {
    requireDoctor(clinic);
    const Row item = liveItem(clinic, itemId);
    if (billed(item)) throw ClinicError(QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
    // Done work goes back to "planned" only if it has a plan to go back to, and loses its date and
    // visit. Planned items, findings and existing work fall through to the removal below.
    if (text(item, "status") == QLatin1String("done") && !text(item, "plan_id").isEmpty()) {
        clinic.db().update(kItems, itemId,
                           {{QStringLiteral("status"), QStringLiteral("planned")},
                            {QStringLiteral("done_at"), QVariant()},
                            {QStringLiteral("visit_id"), QVariant()}});
        return;
    }
    clinic.db().remove(kItems, itemId);
}

void setPrice(Clinic& clinic, const QString& itemId, double price) {
    requireDoctor(clinic);
    const Row item = liveItem(clinic, itemId);
    if (billed(item))
        throw ClinicError(QStringLiteral("صدرت به فاتورة: لا يتغير سعره بعد الفوترة."));
    clinic.db().update(kItems, itemId, {{QStringLiteral("price"), notNegative(price)}});
}

namespace {
// The plan when it exists and is not deleted; otherwise ClinicError. setDiscount calls it for this
// check alone, accept also needs the row's status.
Row livePlan(const Clinic& clinic, const QString& planId) {
    const auto p = clinic.db().find(kPlans, planId);
    if (!p || !text(*p, "deleted_at").isEmpty())
        throw ClinicError(QStringLiteral("خطة العلاج غير موجودة."));
    return *p;
}
} // namespace

void setDiscount(Clinic& clinic, const QString& planId, double discount) {
    requireDoctor(clinic);
    livePlan(clinic, planId);
    clinic.db().update(kPlans, planId, {{QStringLiteral("discount"), notNegative(discount)}});
}

void accept(Clinic& clinic, const QString& planId) {
    requireDoctor(clinic);
    const Row p = livePlan(clinic, planId);
    // Accepting twice changes nothing: the first accepted_at is kept, and a plan already "done"
    // does not go back to "accepted".
    if (text(p, "status") != QLatin1String("proposed")) return;
    clinic.db().update(kPlans, planId,
                       {{QStringLiteral("status"), QStringLiteral("accepted")},
                        {QStringLiteral("accepted_at"), util::nowUtc()}});
}

Rows dentalUnbilled(const Clinic& clinic, const QString& patientId) {
    // unbilledOf applies the same conditions to rows already loaded; a change to what counts as
    // billable has to be made in both.
    return clinic.db().q(
        QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND status = 'done' "
                       "AND (invoice_id IS NULL OR invoice_id = '') AND price > 0 AND "
                       "deleted_at IS NULL ORDER BY done_at, created_at, id"),
        {patientId});
}

QString dentalBill(Clinic& clinic, const QString& patientId, const QString& method,
                   std::optional<double> paid, const QString& visitId) {
    // The invoice lines and the links written afterwards both come from this one list, so the
    // items linked are exactly the ones charged.
    const Rows unbilled = dentalUnbilled(clinic, patientId);
    if (unbilled.isEmpty()) throw ClinicError(QStringLiteral("لا أعمال منجزة غير مفوترة."));
    Rows lines;
    for (const Row& item : unbilled)
        lines << Row{{QStringLiteral("service_id"), item.value(QStringLiteral("service_id"))},
                     {QStringLiteral("name"), dental::dentalTitle(item)},
                     {QStringLiteral("qty"), 1},
                     {QStringLiteral("price"), item.value(QStringLiteral("price"))}};
    LocalDb& db = clinic.db();
    // The invoice and the items' link to it are written together: a failed charge leaves
    // every item unbilled.
    return db.tx([&](LocalDb::Tx& tx) {
        const QString invoiceId = clinic.charge(patientId, lines, method, paid, visitId);
        // With invoice_id set, dentalUnbilled no longer returns these items, so a second call does
        // not charge them again.
        for (const Row& item : unbilled)
            db.update(kItems, text(item, "id"), {{QStringLiteral("invoice_id"), invoiceId}}, &tx);
        return invoiceId;
    });
}

bool billed(const Row& item) {
    return !text(item, "invoice_id").isEmpty();
}

Rows unbilledOf(const Rows& items) {
    Rows out;
    for (const Row& r : items)
        if (text(r, "status") == QLatin1String("done") && !billed(r) &&
            util::n(r.value(QStringLiteral("price"))) > 0)
            out << r;
    return out;
}

PlanView planView(const Rows& items, const std::optional<Row>& plan) {
    PlanView v;
    v.plan = plan;
    // Without a plan the view stays empty with sum and discount 0. This return also keeps items
    // that have no plan from being compared with an empty id.
    if (!plan) return v;
    const QString id = text(*plan, "id");
    for (const Row& r : items)
        if (text(r, "plan_id") == id) {
            v.items << r;
            v.sum += util::n(r.value(QStringLiteral("price")));
        }
    // Rounded once after adding up, so small floating-point remainders from the additions do not
    // reach the total.
    v.sum = Money::round(v.sum);
    v.discount = util::n(plan->value(QStringLiteral("discount")));
    return v;
}

QString priceText(double price) {
    return Money::fmt(price, false);
}

PrintDoc planDoc(const Row& patient, const Rows& planItems, double discount) {
    PrintDoc doc;
    doc.title = QStringLiteral("خطة العلاج");
    doc.date = QDateTime::currentDateTime();
    doc.info = QStringLiteral("المريض: ") + text(patient, "name") + QStringLiteral(" — ملف ") +
               QString::number(util::i(patient.value(QStringLiteral("file_no"))));
    // The sum is taken from the lines being printed, so the total agrees with them. Items at 50
    // and 75 with a discount of 25 print 125, 25 and 100; with a discount of 0 the discount line
    // is left out.
    double sum = 0;
    for (const Row& item : planItems) {
        const double price = util::n(item.value(QStringLiteral("price")));
        sum += price;
        doc.lines.append({dental::dentalTitle(item), dental::statusLabel(text(item, "status")),
                          priceText(price)});
    }
    sum = Money::round(sum);
    doc.totals.append({QStringLiteral("المجموع"), Money::fmt(sum)});
    if (discount > 0) doc.totals.append({QStringLiteral("الخصم"), Money::fmt(discount)});
    doc.totals.append({QStringLiteral("الإجمالي"), Money::fmt(Money::round(sum - discount))});
    doc.note = QStringLiteral("الأسعار تقديرية وقد تتغير حسب ما يظهر أثناء العلاج.");
    return doc;
}

} // namespace DentalWork

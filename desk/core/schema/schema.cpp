// Constant table definitions of the clinic and pharmacy kinds.
#include "desk/core/schema/schema.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace {

// Describes the synchronised tables as constant data and answers questions about them by name. Two
// lists hold the clinic and pharmacy tables, and a separate map holds the columns of their child
// tables; table() searches the lists, and columnsOf() puts the map in front of that search. Typing
// goes by column name alone, whatever the table. Each collection is a static inside its function,
// filled on the first call and unchanged afterwards, so the references and pointers handed out
// stay valid and no setup call is needed. The remaining functions hold row rules: numbered
// columns, merge groups and money rounding.
QStringList cols(const char* list) {
    QStringList out;
    // Trimming lets the lists below wrap over several source lines. Empty parts are skipped before
    // the trim, so "a,,b" gives two names, but "a, ,b" would give three with an empty one in the
    // middle.
    for (const auto& c : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << c.trimmed();
    return out;
}

// Child tables have no TableDef, so table() does not find them. Their rows carry no workspace_id
// and hang on the parent through the second column, which must be the same foreign key that the
// parent's `children` entry names.
const QHash<QString, QStringList>& childColumns() {
    static const QHash<QString, QStringList> map{
        {QStringLiteral("cl_invoice_lines"),
         cols("id, invoice_id, service_id, name, qty, price, total")},
        {QStringLiteral("cl_prescription_lines"),
         cols("id, prescription_id, drug_id, name, strength, form, dose, frequency, duration, "
              "instructions, qty, sort")},
        {QStringLiteral("ph_sale_lines"),
         cols("id, sale_id, item_id, name, qty_units, unit_price, discount, total, cost, "
              "returned_units")},
        {QStringLiteral("ph_purchase_lines"),
         cols("id, purchase_id, item_id, name, packs, bonus_packs, pack_cost, total, expiry")},
    };
    return map;
}

} // namespace

namespace Schema {

// Each entry gives the name, the columns, the child tables with their foreign key, and the columns
// the server computes. The order matters: a table comes after the listed tables its id columns
// point to, as cl_dental_items follows plans, visits, invoices and services, so a row's referents
// travel first. Listing deleted_at is what makes softDeletes() true; appointments, prescriptions,
// payments and attachments do not have it.
const QList<TableDef>& forKind() {
    static const QList<TableDef> list{
        {"cl_services",
         cols("id, workspace_id, name, kind, price, minutes, is_active, sort, created_at, "
              "updated_at, deleted_at, code"),
         {},
         {}},
        {"cl_patients",
         cols("id, workspace_id, file_no, name, phone, gender, birth_date, blood_type, "
              "allergies, conditions, medications, history, address, referred_by, notes, "
              "balance, last_visit_at, created_at, updated_at, deleted_at"),
         {},
         {"balance"}},
        {"cl_appointments",
         cols("id, workspace_id, patient_id, service_id, doctor_id, starts_at, ends_at, status, "
              "source, queue_no, arrived_at, notes, user_id, created_at, updated_at"),
         {},
         {}},
        {"cl_visits",
         cols("id, workspace_id, patient_id, appointment_id, doctor_id, status, started_at, "
              "finished_at, complaint, illness, examination, diagnosis, plan, vitals, "
              "follow_up_on, private_notes, created_at, updated_at, deleted_at, extra"),
         {},
         {}},
        {"cl_prescriptions",
         cols("id, workspace_id, patient_id, visit_id, doctor_id, number, issued_on, notes, "
              "created_at, updated_at"),
         {{"cl_prescription_lines", "prescription_id"}},
         {}},
        {"cl_invoices",
         cols("id, workspace_id, number, patient_id, visit_id, subtotal, discount, total, paid, "
              "method, currency, rate, paid_foreign, notes, user_id, issued_at, created_at, "
              "updated_at, deleted_at, appointment_id"),
         {{"cl_invoice_lines", "invoice_id"}},
         {}},
        {"cl_payments",
         cols("id, workspace_id, patient_id, amount, method, currency, rate, amount_foreign, "
              "paid_on, note, user_id, created_at, updated_at"),
         {},
         {}},
        {"cl_attachments",
         cols("id, workspace_id, patient_id, visit_id, title, kind, path, mime, size, user_id, "
              "created_at, updated_at"),
         {},
         {}},
        {"cl_treatment_plans",
         cols("id, workspace_id, patient_id, title, status, discount, notes, accepted_at, "
              "doctor_id, created_at, updated_at, deleted_at"),
         {},
         {}},
        {"cl_dental_items",
         cols("id, workspace_id, patient_id, plan_id, visit_id, invoice_id, service_id, tooth, "
              "surfaces, jaw, code, status, price, notes, done_at, doctor_id, created_at, "
              "updated_at, deleted_at"),
         {},
         {}},
        {"cl_perio_charts",
         cols("id, workspace_id, patient_id, visit_id, doctor_id, kind, examined_on, teeth, "
              "summary, notes, created_at, updated_at, deleted_at"),
         {},
         {}},
        {"cl_medical_reports",
         cols("id, workspace_id, patient_id, visit_id, doctor_id, number, kind, issued_on, "
              "seen_on, from_time, to_time, rest_days, rest_from, addressed_to, body, "
              "created_at, updated_at, deleted_at"),
         {},
         {}},
        {"cl_vaccinations",
         cols("id, workspace_id, patient_id, code, given_on, lot, notes, visit_id, user_id, "
              "created_at, updated_at, deleted_at"),
         {},
         {}},
        {"cl_pregnancies",
         cols("id, workspace_id, patient_id, lmp, edd, edd_by, gravida, para, abortions, living, "
              "rh, risks, status, ended_on, outcome, created_at, updated_at, deleted_at"),
         {},
         {}},
    };
    return list;
}

// The same layout and ordering rule as the clinic list: customers precede sales, and suppliers
// precede purchases. Sales and purchases have no deleted_at, so softDeletes() is false for them.
const QList<TableDef>& pharmacy() {
    static const QList<TableDef> list{
        {"ph_items",
         cols("id, workspace_id, name, generic_name, barcode, form, pack_units, strip_units, "
              "sell_price, cost_price, public_price, min_stock, stock_units, rx_only, is_active, "
              "is_listed, offer_buy, offer_get, created_at, updated_at, deleted_at"),
         {},
         {"stock_units"}},
        {"ph_customers",
         cols("id, workspace_id, name, phone, address, credit_limit, balance, latitude, "
              "longitude, delivery, created_at, updated_at, deleted_at"),
         {},
         {"balance"}},
        {"ph_suppliers",
         cols("id, workspace_id, name, phone, min_order, balance, created_at, updated_at, "
              "deleted_at"),
         {},
         {"balance"}},
        {"ph_sales",
         cols("id, workspace_id, number, customer_id, subtotal, discount, total, paid, method, "
              "currency, rate, total_foreign, paid_foreign, returned, user_id, created_at, "
              "updated_at"),
         {{"ph_sale_lines", "sale_id"}},
         {}},
        {"ph_purchases",
         cols("id, workspace_id, number, supplier_id, total, paid, cost_second, user_id, "
              "created_at, updated_at"),
         {{"ph_purchase_lines", "purchase_id"}},
         {}},
    };
    return list;
}

const TableDef* table(const QString& name) {
    // The loop runs over the addresses of the two static lists, not copies, so the returned
    // pointer outlives the call. Names in the two lists differ by prefix, so the search order does
    // not change the result.
    for (const auto* list : {&pharmacy(), &forKind()})
        for (const auto& t : *list)
            if (t.name == name) return &t;
    return nullptr;
}

QStringList columnsOf(const QString& name) {
    const auto& kids = childColumns();
    // The child map has to be asked as well, because table() returns nullptr for a child.
    // "ph_sale_lines" is answered here, "cl_visits" by the next line, and an unknown name gives an
    // empty list.
    if (auto it = kids.constFind(name); it != kids.cend()) return *it;
    if (const auto* t = table(name)) return t->columns;
    return {};
}

bool isChild(const QString& name) {
    // The answer comes from the column map, not from the parents' `children`, so a new child table
    // has to be entered in both places.
    return childColumns().contains(name);
}

QPair<QString, QString> parentOf(const QString& child) {
    // Walks the clinic parents only. "cl_invoice_lines" gives {"cl_invoices", "invoice_id"}, while
    // "ph_sale_lines" gives an empty pair although isChild() is true for it.
    for (const auto& t : forKind())
        for (const auto& [c, fk] : t.children)
            if (c == child) return {t.name, fk};
    return {};
}

bool isNumeric(const QString& column) {
    // One set serves every table, so a column name has the same type wherever it occurs: "number"
    // is numeric in invoices, prescriptions and sales alike. Adding a name here changes the type
    // in each table that uses it.
    static const QSet<QString> numeric = [] {
        const auto l = cols(
            "balance, latitude, longitude, delivery, credit_limit, pack_units, strip_units, "
            "sell_price, cost_price, min_stock, rx_only, is_active, stock_units, is_listed, "
            "public_price, offer_buy, offer_get, min_order, unit_cost, qty_units, rate, total, "
            "discount, paid, total_foreign, number, subtotal, cost, returned, paid_foreign, "
            "cost_second, amount, amount_foreign, price, minutes, sort, file_no, queue_no, size, "
            "gravida, para, abortions, living, qty, returned_units, unit_price, packs, "
            "bonus_packs, pack_cost");
        return QSet<QString>(l.cbegin(), l.cend());
    }();
    // A name missing from the set, even one no table has, counts as text, so type() gives "TEXT"
    // for it.
    return numeric.contains(column);
}

QString type(const QString& column) {
    return isNumeric(column) ? QStringLiteral("NUMERIC") : QStringLiteral("TEXT");
}

const QStringList& extraIndexes() {
    // These are plain strings, not tied to the table lists: a table or column renamed there must
    // be renamed here too.
    static const QStringList list{
        "cl_patients (name)",          "cl_patients (phone)",         "cl_patients (file_no)",
        "cl_appointments (starts_at)", "cl_visits (patient_id)",      "cl_invoices (patient_id)",
        "cl_payments (patient_id)",    "cl_prescriptions (visit_id)",
    };
    return list;
}

std::optional<Numbered> numbered(const QString& table) {
    // The empty third field means the number is not counted by day, so it must be unique in the
    // whole workspace.
    if (table == QLatin1String("cl_patients"))
        return Numbered{QStringLiteral("file_no"), QStringLiteral("ملف مريض"), {}};
    if (table == QLatin1String("cl_invoices"))
        return Numbered{QStringLiteral("number"), QStringLiteral("فاتورة"), {}};
    if (table == QLatin1String("cl_prescriptions"))
        return Numbered{QStringLiteral("number"), QStringLiteral("وصفة"), {}};
    if (table == QLatin1String("cl_medical_reports"))
        return Numbered{QStringLiteral("number"), QStringLiteral("تقرير طبي"), {}};
    // The queue number restarts with the local day of starts_at: two appointments may both hold
    // number 1 when they start on different days, but not on the same day. Moving an appointment
    // to another day therefore changes which numbers it can clash with.
    if (table == QLatin1String("cl_appointments"))
        return Numbered{QStringLiteral("queue_no"), QStringLiteral("دور الانتظار"),
                        QStringLiteral("starts_at")};
    return std::nullopt;
}

const QList<QStringList>& mergedGroups(const QString& table) {
    // An appointment is moved (its time and doctor), goes through its day (status, queue
    // number, arrival) and carries a note: three things different people change for
    // different reasons, so one workstation's move never undoes another's arrival.
    static const QList<QStringList> appointments{cols("starts_at, ends_at, doctor_id, service_id"),
                                                 cols("status, queue_no, arrived_at"),
                                                 cols("notes")};
    static const QList<QStringList> none;
    // Both results are statics, so the reference remains valid, and an empty list tells the caller
    // that the table has no groups to merge.
    return table == QLatin1String("cl_appointments") ? appointments : none;
}

int moneyDecimals(const QString& currency) {
    // Pounds and dinars that clinics count whole; the dinars and rials that ISO 4217 divides
    // into thousandths; cents for the rest.
    if (currency == QLatin1String("SYP") || currency == QLatin1String("IQD") ||
        currency == QLatin1String("LBP"))
        return 0;
    static const QStringList thousandths{"JOD", "KWD", "BHD", "OMR", "TND", "LYD"};
    // The comparison is case-sensitive, so codes must come in capitals: "JOD" gives 3, while "jod"
    // falls through to 2, as does an empty or unlisted code.
    if (thousandths.contains(currency)) return 3;
    return 2;
}

double roundMoney(double value, const QString& currency) {
    // Infinity and NaN have no decimals to round and are returned unchanged, so the caller still
    // sees them.
    if (!std::isfinite(value)) return value;
    // The factor is 1, 100 or 1000, which turns the currency's last decimal into the units digit.
    const double scale = std::pow(10.0, moneyDecimals(currency));
    // The scaled amount is rounded as it is written: its shortest decimal form of 15
    // significant digits (what a double keeps exactly) before rounding halves away from
    // zero. 0.9995 × 1000 is 999.4999… in binary and 999.5 as written.
    const double written = QString::number(value * scale, 'g', 15).toDouble();
    // std::round takes halves away from zero on both sides: 2.5 SYP becomes 3 and -2.5 becomes -3,
    // so a refund rounds to the same size as the payment it mirrors.
    return std::round(written) / scale;
}

} // namespace Schema

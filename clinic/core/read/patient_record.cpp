// The whole patient file, read table by table.
#include "clinic/core/read/patient_record.h"

#include "clinic/core/care/pregnancy.h"
#include "clinic/core/care/vaccines.h"
#include "clinic/core/perio/perio_work.h"
#include "clinic/core/repo/clinic.h"

#include <QJsonArray>

namespace {

// Keys that begin with an underscore are left out of the copy, so such a field never reaches the
// exported record. The other columns go out under their own names, which means a new column in a
// table read with SELECT * appears in the export without a change here.
QJsonObject rowJson(const Row& row) {
    QJsonObject o;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().startsWith(QLatin1Char('_'))) continue;
        o.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return o;
}

QJsonArray rowsJson(const Rows& rows) {
    QJsonArray a;
    for (const Row& r : rows)
        a.append(rowJson(r));
    return a;
}

} // namespace

// The patient row is looked up first and an unknown id ends the work before another table is read.
// Each nested part is then built into its own local value, and the flat tables are read while the
// final object is put together. `now` matters only to the pregnancy age and the vaccination card;
// the other parts are exported as stored.
std::optional<QJsonObject> patientRecord(const Clinic& clinic, const QString& id,
                                         const QDateTime& now) {
    LocalDb& db = clinic.db();
    const auto patient = db.find(QStringLiteral("cl_patients"), id);
    if (!patient) return std::nullopt;
    // Binds the patient id as the sole parameter, so a statement passed here must hold exactly one
    // placeholder.
    const auto rows = [&db, &id](const char* sql) { return db.q(QLatin1String(sql), {id}); };

    QJsonArray visits;
    for (const Row& v : rows("SELECT * FROM cl_visits WHERE patient_id = ? AND deleted_at IS "
                             "NULL ORDER BY started_at DESC")) {
        QJsonObject visit = rowJson(v);
        // Replaces the raw column copied by rowJson with a parsed object, so stored text such as
        // {"pulse":72} goes out as nested JSON and not as an escaped string. Missing or unreadable
        // vitals become an empty object.
        visit.insert(QStringLiteral("vitals"), Clinic::vitals(v.value(QStringLiteral("vitals"))));
        const auto rx = db.one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"),
                               {v.value(QStringLiteral("id"))});
        if (rx) {
            QJsonObject p = rowJson(*rx);
            p.insert(QStringLiteral("lines"),
                     rowsJson(db.q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE "
                                                  "prescription_id = ? ORDER BY sort"),
                                   {rx->value(QStringLiteral("id"))})));
            visit.insert(QStringLiteral("prescription"), p);
        } else {
            // An explicit null keeps the key on each visit, so a reader can tell a visit without a
            // prescription from one whose prescription has no lines, which carries an empty array.
            visit.insert(QStringLiteral("prescription"), QJsonValue::Null);
        }
        visits.append(visit);
    }

    QJsonArray invoices;
    for (const Row& inv : rows("SELECT * FROM cl_invoices WHERE patient_id = ? AND deleted_at "
                               "IS NULL ORDER BY issued_at DESC")) {
        QJsonObject o = rowJson(inv);
        o.insert(
            QStringLiteral("lines"),
            rowsJson(db.q(QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?"),
                          {inv.value(QStringLiteral("id"))})));
        invoices.append(o);
    }

    QJsonArray charts;
    for (const Row& c : PerioWork::charts(clinic, id)) {
        QJsonObject o = rowJson(c);
        // Inserting under an existing key replaces it, so this must come after rowJson, which
        // would otherwise put the stored value back.
        o.insert(QStringLiteral("teeth"), PerioWork::json(c.value(QStringLiteral("teeth"))));
        // A chart without a summary keeps null instead of going through the parser. Both branches
        // are spelled as QJsonValue because the conditional needs one common type.
        o.insert(QStringLiteral("summary"),
                 c.value(QStringLiteral("summary")).isNull()
                     ? QJsonValue(QJsonValue::Null)
                     : QJsonValue(PerioWork::json(c.value(QStringLiteral("summary")))));
        charts.append(o);
    }

    QJsonValue pregnancy = QJsonValue::Null;
    if (const auto p = Pregnancy::current(clinic, id)) {
        QJsonObject o = rowJson(*p);
        // The age is counted on the date of `now`, not on the clock, so a record made for a given
        // moment is repeatable. When no age comes back from the due date, the three keys stay
        // present and hold null.
        const auto age = Pregnancy::age(p->value(QStringLiteral("edd")), now.date());
        o.insert(QStringLiteral("weeks"), age ? QJsonValue(age->weeks) : QJsonValue::Null);
        o.insert(QStringLiteral("days"), age ? QJsonValue(age->days) : QJsonValue::Null);
        o.insert(QStringLiteral("trimester"), age ? QJsonValue(age->trimester) : QJsonValue::Null);
        pregnancy = o;
    }

    // Stays null when there is no card for this patient, which is distinct from a card with an
    // empty list of doses.
    QJsonValue schedule = QJsonValue::Null;
    if (const auto card = Vaccines::card(clinic, *patient, now)) {
        QJsonArray doses;
        for (const Vaccines::Entry& e : *card) {
            QJsonObject d{{"code", QString::fromLatin1(e.dose.code)},
                          {"label", QString::fromUtf16(e.dose.label)},
                          {"months", e.dose.months},
                          {"due", e.due.toString(QStringLiteral("yyyy-MM-dd"))},
                          {"state", Vaccines::stateName(e.state)}};
            // These two keys exist only on a dose that was given, so a reader has to test for
            // them, unlike the prescription key of a visit.
            if (e.given) {
                d.insert(QStringLiteral("given_on"),
                         QJsonValue::fromVariant(e.given->value(QStringLiteral("given_on"))));
                d.insert(QStringLiteral("lot"),
                         QJsonValue::fromVariant(e.given->value(QStringLiteral("lot"))));
            }
            doses.append(d);
        }
        schedule = doses;
    }

    // Visits, invoices, medical reports, dental items and treatment plans skip rows with
    // deleted_at set, while appointments, payments and attachments are read without that filter. A
    // cancelled appointment therefore stays in, with its status. Dental items and treatment plans
    // run oldest first, the other lists queried here newest first.
    return QJsonObject{
        {"patient", rowJson(*patient)},
        {"visits", visits},
        {"appointments", rowsJson(rows("SELECT * FROM cl_appointments WHERE patient_id = ? "
                                       "ORDER BY starts_at DESC"))},
        {"invoices", invoices},
        {"payments", rowsJson(rows("SELECT * FROM cl_payments WHERE patient_id = ? ORDER BY "
                                   "paid_on DESC"))},
        {"medical_reports", rowsJson(rows("SELECT * FROM cl_medical_reports WHERE patient_id = "
                                          "? AND deleted_at IS NULL ORDER BY issued_on DESC"))},
        {"attachments", rowsJson(rows("SELECT * FROM cl_attachments WHERE patient_id = ? ORDER "
                                      "BY created_at DESC"))},
        {"dental_items", rowsJson(rows("SELECT * FROM cl_dental_items WHERE patient_id = ? AND "
                                       "deleted_at IS NULL ORDER BY created_at"))},
        {"treatment_plans", rowsJson(rows("SELECT * FROM cl_treatment_plans WHERE patient_id = "
                                          "? AND deleted_at IS NULL ORDER BY created_at"))},
        {"perio_charts", charts},
        {"pregnancy", pregnancy},
        {"vaccinations", schedule},
        {"vaccination_records", rowsJson(Vaccines::recorded(clinic, id))},
    };
}

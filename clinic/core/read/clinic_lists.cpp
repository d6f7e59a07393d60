/*
 * Answers each request with SELECTs on the local database and leaves filtering and ordering to
 * SQL. The list readers hand the rows on as they are, while the invoice and visit readers start
 * from one main row, give up when it is missing, and then follow its ids to the related rows. What
 * later payments settled of an invoice is not stored but asked of paidSince. Nothing is written
 * and no state is kept between calls, so a caller sees changes only by reading again.
 */
#include "clinic/core/read/clinic_lists.h"

#include "clinic/core/read/paid_since.h"
#include "clinic/core/repo/clinic.h"

// A service whose is_active was never set counts as active; only an explicit value other than 1
// hides it from the shorter list.
Rows loadServices(const Clinic& clinic, bool activeOnly) {
    return clinic.db().q(activeOnly ? QStringLiteral("SELECT * FROM cl_services WHERE deleted_at "
                                                     "IS NULL AND (is_active IS NULL OR "
                                                     "is_active = 1) ORDER BY sort, name")
                                    : QStringLiteral("SELECT * FROM cl_services WHERE deleted_at "
                                                     "IS NULL ORDER BY sort, name"));
}

// The inner join matches nothing for an appointment without a service, so that case and an unknown
// id both give no row. An empty id is answered without a query.
std::optional<Row> appointmentService(const Clinic& clinic, const QString& apptId) {
    if (apptId.isEmpty()) return std::nullopt;
    return clinic.db().one(QStringLiteral("SELECT s.* FROM cl_services s JOIN cl_appointments a ON "
                                          "a.service_id = s.id WHERE a.id = ? AND s.deleted_at IS "
                                          "NULL"),
                           {apptId});
}

QSet<QString> busyTimes(const Clinic& clinic, const QDate& day) {
    // Noon is merely a moment well inside the day from which dayRangeUtc finds the bounds; it
    // stays clear of midnight, which a clock change can skip in some time zones.
    const auto range = util::dayRangeUtc(QDateTime(day, QTime(12, 0)));
    QSet<QString> busy;
    // Appointments that start at the same time leave one entry in the set, and a start that cannot
    // be read is passed over.
    for (const Row& r : clinic.db().q(QStringLiteral("SELECT starts_at FROM cl_appointments WHERE "
                                                     "starts_at BETWEEN ? AND ? AND status NOT IN "
                                                     "('cancelled','no_show')"),
                                      {range.first, range.second}))
        if (const auto t = util::parseUtc(r.value(QStringLiteral("starts_at"))))
            busy.insert(t->toString(QStringLiteral("HH:mm")));
    return busy;
}

// Reports issued on the same date are ordered by number, highest first.
Rows patientReports(const Clinic& clinic, const QString& patientId) {
    return clinic.db().q(QStringLiteral("SELECT * FROM cl_medical_reports WHERE patient_id = ? AND "
                                        "deleted_at IS NULL ORDER BY issued_on DESC, number DESC"),
                         {patientId});
}

Rows patientAttachments(const Clinic& clinic, const QString& patientId) {
    return clinic.db().q(QStringLiteral("SELECT * FROM cl_attachments WHERE patient_id = ? ORDER "
                                        "BY created_at DESC"),
                         {patientId});
}

// Deleted visits are filtered out before the limit applies, so they take up none of the 20 places.
Rows reportVisits(const Clinic& clinic, const QString& patientId) {
    return clinic.db().q(QStringLiteral("SELECT id, started_at, diagnosis FROM cl_visits WHERE "
                                        "patient_id = ? AND deleted_at IS NULL ORDER BY "
                                        "started_at DESC LIMIT 20"),
                         {patientId});
}

// A missing patient does not fail the load: the record keeps an empty optional, unlike loadVisit,
// which needs the patient.
std::optional<InvoiceRecord> loadInvoice(const Clinic& clinic, const QString& id) {
    LocalDb& db = clinic.db();
    const std::optional<Row> invoice = db.find(QStringLiteral("cl_invoices"), id);
    if (!invoice) return std::nullopt;
    InvoiceRecord out;
    out.invoice = *invoice;
    out.patient = db.find(QStringLiteral("cl_patients"),
                          util::s(invoice->value(QStringLiteral("patient_id"))));
    out.lines = db.q(QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?"), {id});
    const QString patientId = util::s(invoice->value(QStringLiteral("patient_id")));
    // Payments belong to the patient and not to one invoice, so the whole patient is settled and
    // this invoice's share is picked out. An id absent from the result gives 0.
    out.paidSince = paidSince(clinic, {patientId}).value(id);
    return out;
}

std::optional<VisitRecord> loadVisit(const Clinic& clinic, const QString& id, int previousLimit) {
    LocalDb& db = clinic.db();
    const auto visit = db.find(QStringLiteral("cl_visits"), id);
    if (!visit) return std::nullopt;
    const auto patient =
        db.find(QStringLiteral("cl_patients"), util::s(visit->value(QStringLiteral("patient_id"))));
    // VisitRecord holds the patient as a plain row, so a visit without one cannot be represented
    // and counts as not found.
    if (!patient) return std::nullopt;
    VisitRecord out;
    out.visit = *visit;
    out.patient = *patient;
    out.previous = db.q(QStringLiteral("SELECT * FROM cl_visits WHERE patient_id = ? AND id <> ? "
                                       "AND deleted_at IS NULL ORDER BY started_at DESC LIMIT ?"),
                        {util::s(patient->value(QStringLiteral("id"))), id, previousLimit});
    out.prescription =
        db.one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), {id});
    // Without a prescription `lines` stays empty, so an empty list alone does not tell whether a
    // prescription exists.
    if (out.prescription)
        out.lines = db.q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE "
                                        "prescription_id = ? ORDER BY sort"),
                         {util::s(out.prescription->value(QStringLiteral("id")))});
    return out;
}

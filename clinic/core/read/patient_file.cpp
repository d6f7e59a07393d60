// Reading a patient's file. The account's order: by a text key, largest first, where an
// invoice's key is its issue instant and a payment's is its date followed by " 99", so a
// day's payments stand above that day's invoices.
#include "clinic/core/read/patient_file.h"

#include "clinic/core/read/paid_since.h"
#include "clinic/core/repo/clinic.h"

#include <algorithm>

namespace {

// A date that is absent or invalid shows as a dash.
QString shownDate(const std::optional<QDate>& d) {
    return d && d->isValid() ? d->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
}

} // namespace

// Gathers the patient, his visits, his coming appointments and an account that merges invoices
// with payments. For an unknown id it returns early with `patient` unset and nothing else read, so
// callers must check that first.
PatientFile loadPatientFile(Clinic& clinic, const QString& id, const QDateTime& now) {
    LocalDb& db = clinic.db();
    PatientFile file;
    file.patient = db.find(QStringLiteral("cl_patients"), id);
    if (!file.patient) return file;
    file.visits = db.q(QStringLiteral("SELECT * FROM cl_visits WHERE patient_id = ? AND "
                                      "deleted_at IS NULL ORDER BY started_at DESC"),
                       {id});
    // The bound is the start of today and not the present moment: at 15:00 a booked appointment
    // from 09:00 is still listed.
    file.upcoming = db.q(
        QStringLiteral("SELECT * FROM cl_appointments WHERE patient_id = ? AND starts_at >= ? AND "
                       "status IN ('booked','arrived','in_room') ORDER BY starts_at"),
        {id, util::dayRangeUtc(now).first});

    // The total is renamed to "amount" so that invoices and payments share that column, and "kind"
    // tells them apart.
    Rows entries = db.q(QStringLiteral("SELECT id, number, total AS amount, paid, issued_at, "
                                       "'invoice' AS kind FROM cl_invoices WHERE patient_id = ? "
                                       "AND deleted_at IS NULL"),
                        {id});
    const QHash<QString, double> since = paidSince(clinic, {id});
    for (Row& e : entries) {
        e.insert(QStringLiteral("since"), since.value(util::s(e.value(QStringLiteral("id")))));
        const auto at = util::parseUtc(e.value(QStringLiteral("issued_at")));
        e.insert(QStringLiteral("date"),
                 shownDate(at ? std::optional<QDate>(at->date()) : std::nullopt));
        e.insert(QStringLiteral("sort"), util::s(e.value(QStringLiteral("issued_at"))));
    }
    const Rows payments = db.q(QStringLiteral("SELECT id, amount, method, paid_on, 'payment' AS "
                                              "kind FROM cl_payments WHERE patient_id = ?"),
                               {id});
    // Taken by value, since each row gets extra keys before it joins the invoices.
    for (Row e : payments) {
        const QString paidOn = util::s(e.value(QStringLiteral("paid_on")));
        // A full date such as "2024-05-03" has 10 characters; a shorter text is not parsed and
        // shows as a dash.
        e.insert(QStringLiteral("date"),
                 shownDate(paidOn.size() >= 10 ? util::parseDate(paidOn) : std::optional<QDate>()));
        // As text, "2024-05-03 99" is greater than "2024-05-03 14:20" because no hour starts with
        // 9. This relies on the issue instant having a space after its date.
        e.insert(QStringLiteral("sort"), paidOn + QStringLiteral(" 99"));
        entries << e;
    }
    // Payments of the same day have equal keys; the stable sort leaves them in the order they were
    // read.
    std::stable_sort(entries.begin(), entries.end(), [](const Row& a, const Row& b) {
        return util::s(a.value(QStringLiteral("sort"))) > util::s(b.value(QStringLiteral("sort")));
    });
    file.account = entries;
    return file;
}

// Reading what the payments of a patient settled of each of his invoices.
#include "clinic/core/read/paid_since.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "desk/core/db/local_db.h"

// Settles one patient at a time, with two queries for each distinct id, and gathers the shares of
// all of them in one hash. Empty and repeated ids are skipped, so callers may pass one id per
// invoice row.
QHash<QString, double> paidSince(const Clinic& clinic, const QStringList& patientIds) {
    LocalDb& db = clinic.db();
    QHash<QString, double> out;
    QStringList seen;
    for (const QString& patientId : patientIds) {
        if (patientId.isEmpty() || seen.contains(patientId)) continue;
        seen << patientId;
        // Oldest first; invoices written in the same second in the order of their numbers.
        const Rows invoices = db.q(QStringLiteral("SELECT id, total, paid FROM cl_invoices WHERE "
                                                  "patient_id = ? AND deleted_at IS NULL ORDER "
                                                  "BY issued_at, number, id"),
                                   {patientId});
        // All the patient's payments enter as a single sum, whatever their dates; COALESCE makes
        // it 0 when there are none.
        const double payments = util::n(db.scalar(
            QStringLiteral("SELECT COALESCE(SUM(amount),0) FROM cl_payments WHERE patient_id = ?"),
            {patientId}));
        // Built in the order of the query, because the result is matched back by position: the
        // third invoice reads since.at(2). Skipping or reordering a row here would credit the
        // wrong invoice.
        QList<MoneyRule::Owing> owing;
        owing.reserve(invoices.size());
        for (const Row& invoice : invoices)
            owing.append({util::n(invoice.value(QStringLiteral("total"))),
                          util::n(invoice.value(QStringLiteral("paid")))});
        const MoneyRule::Settled settled = MoneyRule::settle(owing, payments);
        for (qsizetype k = 0; k < invoices.size(); ++k)
            out.insert(util::s(invoices.at(k).value(QStringLiteral("id"))), settled.since.at(k));
    }
    return out;
}

// The cash box of one day: the day's invoices with what each still owes, the day's takings
// on invoices and in later payments, and the month's takings so far.
#include "clinic/core/read/cash_day.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "desk/core/util/money.h"

CashDay loadCashDay(const Clinic& clinic, const QDateTime& shown) {
    LocalDb& db = clinic.db();
    CashDay day;
    const auto [from, to] = util::dayRangeUtc(shown);
    day.invoices = db.q(QStringLiteral("SELECT iv.*, p.name AS patient FROM cl_invoices iv JOIN "
                                       "cl_patients p ON p.id = iv.patient_id WHERE iv.deleted_at "
                                       "IS NULL AND iv.issued_at BETWEEN ? AND ? ORDER BY "
                                       "iv.issued_at DESC"),
                        {from, to});
    for (Row& row : day.invoices) {
        const double total = util::n(row.value(QStringLiteral("total")));
        const double paid = util::n(row.value(QStringLiteral("paid")));
        day.billed += total;
        day.collectedOnInvoices += paid;
        // What the list shows, worked out once per load rather than on every paint.
        row.insert(QStringLiteral("_time"),
                   util::timeFmt(util::parseUtc(row.value(QStringLiteral("issued_at")))));
        const double left = MoneyRule::remaining(total, paid);
        const bool owes = left > 0;
        row.insert(QStringLiteral("_owes"), owes);
        row.insert(QStringLiteral("_pay"),
                   owes ? QStringLiteral("باقي ") + Money::fmt(left)
                        : clinic.methodLabel(util::s(row.value(QStringLiteral("method")))));
    }
    const QString date = shown.date().toString(QStringLiteral("yyyy-MM-dd"));
    day.collected = day.collectedOnInvoices +
                    db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount),0) FROM cl_payments "
                                             "WHERE paid_on = ?"),
                              {date});
    const QDate first(shown.date().year(), shown.date().month(), 1);
    const QString monthStart = util::dayRangeUtc(first.startOfDay()).first;
    day.month = db.scalar(QStringLiteral("SELECT COALESCE(SUM(paid),0) FROM cl_invoices WHERE "
                                         "deleted_at IS NULL AND issued_at >= ?"),
                          {monthStart}) +
                db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount),0) FROM cl_payments WHERE "
                                         "paid_on >= ?"),
                          {first.toString(QStringLiteral("yyyy-MM-01"))});
    return day;
}

// The cash box of one day: the day's invoices with what each still owes once the patient's
// later payments are counted, the day's payments, the day's takings on invoices and in
// payments, and the month's takings so far.
#include "clinic/core/read/cash_day.h"

#include "clinic/core/read/paid_since.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "desk/core/util/money.h"

#include <algorithm>

namespace {

// HH:mm of a UTC instant when it falls on `day` locally, else "—".
QString timeOn(const QVariant& instant, const QDate& day) {
    // Compares local dates because the stored instant is in UTC and may carry the neighbouring
    // date. An instant that is missing or unreadable also gives the dash.
    const auto at = util::parseUtc(instant);
    if (!at || at->toLocalTime().date() != day) return QStringLiteral("—");
    return util::timeFmt(at);
}

} // namespace

// Reads the day's invoices and payments, derives the cell texts of each, then merges copies of
// both into one sorted list. The sums are gathered in the same loops, so the figures and the rows
// come from the same read.
CashDay loadCashDay(const Clinic& clinic, const QDateTime& shown) {
    LocalDb& db = clinic.db();
    CashDay day;
    // Invoices are stamped with an instant and are picked by the UTC bounds of the local day;
    // payments carry a plain date and are picked by the date text. Both forms are derived from the
    // same `shown`.
    const auto [from, to] = util::dayRangeUtc(shown);
    const QString date = shown.date().toString(QStringLiteral("yyyy-MM-dd"));
    day.invoices = db.q(QStringLiteral("SELECT iv.*, p.name AS patient FROM cl_invoices iv JOIN "
                                       "cl_patients p ON p.id = iv.patient_id WHERE iv.deleted_at "
                                       "IS NULL AND iv.issued_at BETWEEN ? AND ? ORDER BY "
                                       "iv.issued_at DESC"),
                        {from, to});
    day.payments = db.q(QStringLiteral("SELECT pm.*, p.name AS patient FROM cl_payments pm JOIN "
                                       "cl_patients p ON p.id = pm.patient_id WHERE pm.paid_on = "
                                       "? ORDER BY pm.created_at DESC"),
                        {date});
    // A patient with several invoices today appears here several times; paidSince skips the
    // repeats.
    QStringList patients;
    for (const Row& row : day.invoices)
        patients << util::s(row.value(QStringLiteral("patient_id")));
    const QHash<QString, double> since = paidSince(clinic, patients);

    for (Row& row : day.invoices) {
        const double total = util::n(row.value(QStringLiteral("total")));
        const double paid = util::n(row.value(QStringLiteral("paid")));
        // An id the hash does not hold gives 0, so the invoice then counts with its own paid
        // amount alone.
        const double later = since.value(util::s(row.value(QStringLiteral("id"))));
        day.billed += total;
        // Only the money paid with the invoice itself is counted as collected here. `later` comes
        // from cl_payments, whose rows are counted on their own day, so adding it too would count
        // the same money twice.
        day.collectedOnInvoices += paid;
        // What the list shows, worked out once per load rather than on every paint.
        row.insert(QStringLiteral("_since"), later);
        row.insert(QStringLiteral("_time"),
                   util::timeFmt(util::parseUtc(row.value(QStringLiteral("issued_at")))));
        // Later payments count towards the debt: with a total of 100, 40 paid at first and 60
        // later, the rule is asked about 100 against 100.
        const double left = MoneyRule::remaining(total, paid + later);
        day.unpaid += left;
        const bool owes = left > 0;
        // The order of the cases matters: an invoice that is partly settled by later payments
        // still shows what is left, and only one with nothing left names the later payment. The
        // method is shown when no later payment played a part.
        QString pay;
        if (owes)
            pay = QStringLiteral("باقي ") + Money::fmt(left);
        else if (later > 0)
            pay = QStringLiteral("سُدّدت بدفعة");
        else
            pay = clinic.methodLabel(util::s(row.value(QStringLiteral("method"))));
        row.insert(QStringLiteral("_owes"), owes);
        row.insert(QStringLiteral("_pay"), pay);
        // The copy is taken after the derived columns are set, so the entry inherits "_time",
        // "_owes" and "_pay"; the keys added from here on stay out of `day.invoices`.
        Row entry = row;
        entry.insert(QStringLiteral("kind"), QStringLiteral("invoice"));
        entry.insert(QStringLiteral("_number"),
                     QString::number(util::i(row.value(QStringLiteral("number")))));
        entry.insert(QStringLiteral("_total"), Money::fmt(total));
        entry.insert(QStringLiteral("_taken"), Money::fmt(paid));
        entry.insert(QStringLiteral("_sort"), util::s(row.value(QStringLiteral("issued_at"))));
        day.entries << entry;
    }
    double taken = 0;
    for (Row& row : day.payments) {
        const double amount = util::n(row.value(QStringLiteral("amount")));
        taken += amount;
        // The payment was picked by paid_on, yet its time comes from created_at. One entered on
        // another day than it was paid therefore shows a dash instead of a misleading hour.
        row.insert(QStringLiteral("_time"),
                   timeOn(row.value(QStringLiteral("created_at")), shown.date()));
        // A payment never owes anything, but the key is set so that both kinds of entry can be
        // read alike.
        row.insert(QStringLiteral("_owes"), false);
        row.insert(QStringLiteral("_pay"),
                   clinic.methodLabel(util::s(row.value(QStringLiteral("method")))));
        Row entry = row;
        entry.insert(QStringLiteral("kind"), QStringLiteral("payment"));
        entry.insert(QStringLiteral("_number"), QStringLiteral("دفعة"));
        entry.insert(QStringLiteral("_total"), QStringLiteral("—"));
        entry.insert(QStringLiteral("_taken"), Money::fmt(amount));
        // A payment without its stamp stands at the end of its day.
        const QString created = util::s(row.value(QStringLiteral("created_at")));
        entry.insert(QStringLiteral("_sort"), created.isEmpty() ? to : created);
        day.entries << entry;
    }
    // The keys are compared as text, which gives the order of time only while the instants are
    // written in one format. Equal keys keep the order of insertion, so invoices come before
    // payments.
    std::stable_sort(day.entries.begin(), day.entries.end(), [](const Row& a, const Row& b) {
        return util::s(a.value(QStringLiteral("_sort"))) >
               util::s(b.value(QStringLiteral("_sort")));
    });
    // Rounded once after the loop, since adding doubles can leave a tiny residue, as 0.1 + 0.2
    // does.
    day.unpaid = Money::round(day.unpaid);
    // With 40 and 60 paid on two invoices and one payment of 25 this is 125, the sum of the
    // "_taken" cells.
    day.collected = day.collectedOnInvoices + taken;
    // The month's start is needed in two forms, as for the day: a UTC instant for issued_at and a
    // date text for paid_on. For 17 May 2024 the text is "2024-05-01".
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

// Clinic repository: invoices, payments and the patient's balance.
#include "clinic/core/repo/clinic.h"

#include "clinic/core/repo/money_rule.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"

#include <algorithm>
#include <cmath>

// Records invoices and separate payments, and keeps the balance stored on the patient in step with
// them. charge and payment both check the permission and the amounts first, then write their rows
// in one transaction and call _balance last, inside it, so the sums include the new rows. Money
// handed over with an invoice is stored in that invoice's paid amount, while cl_payments holds
// what is paid apart from it. The balance is what invoices still owe less those separate payments.
QString Clinic::charge(const QString& patientId, const Rows& lines, const QString& method,
                       std::optional<double> paid, const QString& visitId, const QString& apptId,
                       double discount) {
    _require(Work::billing);
    Rows kept;
    double sum = 0;
    for (const auto& l : lines) {
        const QString name = util::s(l.value(QStringLiteral("name"))).trimmed();
        // A nameless line is skipped before its quantity and price are checked, so an empty editor
        // row cannot fail the invoice.
        if (name.isEmpty()) continue;
        const qint64 qty = MoneyRule::quantity(l.value(QStringLiteral("qty")));
        const double price =
            MoneyRule::checked(util::n(l.value(QStringLiteral("price"))), QStringLiteral("السعر"));
        // The price keeps its fraction and only the line total is rounded: with two decimals, 3 ×
        // 33.333 = 99.999 is stored as 100.00. The subtotal adds these rounded totals, so it
        // agrees with the lines.
        const double total = MoneyRule::amount(double(qty) * price, QStringLiteral("مبلغ السطر"));
        const QVariant service = l.value(QStringLiteral("service_id"));
        kept << Row{
            {QStringLiteral("service_id"), util::s(service).isEmpty() ? QVariant() : service},
            {QStringLiteral("name"), name},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("price"), price},
            {QStringLiteral("total"), total}};
        sum += total;
    }
    if (kept.isEmpty()) throw ClinicError(QStringLiteral("أضف خدمة واحدة على الأقل."));

    // Every stored amount is in the currency's decimals, so total = subtotal − discount holds
    // exactly as stored, on this workstation and on the server.
    const double subtotal = MoneyRule::amount(sum, QStringLiteral("مجموع الفاتورة"));
    // A discount above the subtotal is cut to it, so the total never falls below zero: 150 off 100
    // leaves 0. A negative discount throws.
    const double off = std::min(MoneyRule::amount(discount, QStringLiteral("الحسم")), subtotal);
    // Rounding again removes the residue of the subtraction: 0.3 − 0.1 gives 0.19999999999999998
    // in doubles.
    const double total = Money::round(subtotal - off);
    // No `paid` value means paid in full, while 0 means nothing was paid. An excess is cut to the
    // total and not kept as credit: 100 handed over for 80 stores 80.
    const double settled =
        paid ? std::min(MoneyRule::amount(*paid, QStringLiteral("المدفوع")), total) : total;
    _checkLinks(patientId, visitId, apptId);

    LocalDb& d = db();
    return d.tx([&](LocalDb::Tx& tx) {
        // Read inside the transaction that inserts the invoice. Deleted invoices count too, so the
        // number of one that is only marked deleted is not given out again.
        const qint64 number =
            util::i(d.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_invoices"))) + 1;
        const QString id = d.insert(
            QStringLiteral("cl_invoices"),
            {{QStringLiteral("number"), number},
             {QStringLiteral("patient_id"), patientId},
             {QStringLiteral("visit_id"), visitId.isEmpty() ? QVariant() : QVariant(visitId)},
             {QStringLiteral("appointment_id"), apptId.isEmpty() ? QVariant() : QVariant(apptId)},
             {QStringLiteral("subtotal"), subtotal},
             {QStringLiteral("discount"), off},
             {QStringLiteral("total"), total},
             {QStringLiteral("paid"), settled},
             {QStringLiteral("method"), method},
             {QStringLiteral("currency"), m_desk.currency()},
             {QStringLiteral("notes"), QVariant()},
             {QStringLiteral("user_id"), _userId()},
             {QStringLiteral("issued_at"), util::nowUtc()}},
            &tx);
        for (Row line : kept) {
            line.insert(QStringLiteral("invoice_id"), id);
            d.insert(QStringLiteral("cl_invoice_lines"), line, &tx);
        }
        _balance(tx, patientId);
        return id;
    });
}

// Stores money received apart from an invoice. The row names the patient only, so it lowers the
// balance and leaves every invoice's paid amount unchanged.
QString Clinic::payment(const QString& patientId, double amount, const QString& method,
                        const QString& note) {
    _require(Work::billing);
    _checkPatient(patientId);
    // Tested before MoneyRule::amount, which would report NaN as an invalid number instead of
    // asking for the amount.
    if (std::isnan(amount)) throw ClinicError(QStringLiteral("اكتب المبلغ."));
    amount = MoneyRule::amount(amount, QStringLiteral("المبلغ"));
    // Tested after rounding, so an amount too small for the currency is refused too: 0.004 with
    // two decimals becomes 0.
    if (!(amount > 0)) throw ClinicError(QStringLiteral("اكتب المبلغ."));
    LocalDb& d = db();
    return d.tx([&](LocalDb::Tx& tx) {
        const QString id =
            d.insert(QStringLiteral("cl_payments"),
                     {{QStringLiteral("patient_id"), patientId},
                      {QStringLiteral("amount"), amount},
                      {QStringLiteral("method"), method},
                      {QStringLiteral("currency"), m_desk.currency()},
                      {QStringLiteral("paid_on"), util::today()},
                      {QStringLiteral("note"), note.isEmpty() ? QVariant() : QVariant(note)},
                      {QStringLiteral("user_id"), _userId()}},
                     &tx);
        _balance(tx, patientId);
        return id;
    });
}

// Recomputes the balance from all rows instead of adjusting the old value. With invoices of 100
// (60 paid) and 50 (50 paid), and separate payments of 30, it is 40 + 0 − 30 = 10. Payments of 70
// would give −30, a credit.
void Clinic::_balance(LocalDb::Tx& tx, const QString& patientId) {
    LocalDb& d = tx.db;
    // The two-argument MAX works on each invoice before SUM, so one paid above its total counts as
    // 0 and does not reduce what another owes.
    const double owed = util::n(d.scalar(
        QStringLiteral("SELECT COALESCE(SUM(MAX(0, COALESCE(total, 0) - COALESCE(paid, 0))),0) v "
                       "FROM cl_invoices WHERE patient_id = ? AND deleted_at IS NULL"),
        {patientId}));
    const double paidApart =
        util::n(d.scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(amount, 0)),0) v FROM "
                                        "cl_payments WHERE patient_id = ?"),
                         {patientId}));
    // Balance is the server's to compute: written in place, neither stamped nor marked dirty.
    d.exec(QStringLiteral("UPDATE cl_patients SET balance = ? WHERE id = ?"),
           {Money::round(owed - paidApart), patientId});
}

// The clinic's rules for money, in one place for every caller (the screens, the command line
// and the printed documents): what may be stored as an amount or a quantity, and what is
// still owed on an invoice.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace MoneyRule {

// The largest amount accepted. A double holds whole numbers exactly up to 2^53 (about
// 9.007e15); with up to three decimals an amount must stay below 9e12 for its thousandths
// to be exact, and a bill's sum of lines must stay exact too. A trillion is far beyond any
// clinic's bill in the weakest currency in use (Syrian pounds) and leaves that room.
inline constexpr double kMaxAmount = 1e12;
// The most units of one service on an invoice line.
inline constexpr qint64 kMaxQuantity = 10000;

// `value` as it is stored: finite, not negative, at most kMaxAmount, rounded to the workspace
// currency's decimals. Throws ClinicError with an Arabic message naming `what` ("المبلغ",
// "السعر", "الحسم", "المدفوع") otherwise.
[[nodiscard]] double amount(double value, const QString& what);
// The same checks without the rounding: a unit price may carry a fraction of the smallest
// unit (a third of a package, say); the line's total is what is rounded.
[[nodiscard]] double checked(double value, const QString& what);

// An invoice line's quantity: a whole number from 1 to kMaxQuantity (1 when none is given).
// Throws ClinicError for anything else (a fraction, zero, a negative, not a number).
[[nodiscard]] qint64 quantity(const QVariant& value);

// What is left to pay of `total` after `paid`, both taken in the currency's decimals as they
// are stored, counted in its smallest units; never negative. The cash box, the patient's account,
// the printed invoice and the balance all decide "still owes" by it.
[[nodiscard]] double remaining(double total, double paid);
[[nodiscard]] inline bool owes(double total, double paid) {
    return remaining(total, paid) > 0;
}

// How a patient's payments (money taken on his account, apart from any invoice) count towards
// his invoices. A payment names no invoice, so the clinic attributes at read time and stores
// nothing: the sum of the patient's payments settles the remainders of his invoices oldest
// first (first in, first out), each invoice at most up to its remainder; what is left over is
// the patient's credit. The sum of what stays owed is then the patient's positive balance.
struct Owing {
    double total = 0;
    double paid = 0; // paid when the invoice was written
};
struct Settled {
    QList<double> since; // per invoice, in the order given: what the payments settled of it
    double credit = 0;   // what the payments leave over
};
// `invoices` oldest first; `payments` the sum of the patient's payments.
[[nodiscard]] Settled settle(const QList<Owing>& invoices, double payments);

} // namespace MoneyRule

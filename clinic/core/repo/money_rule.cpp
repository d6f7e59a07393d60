// The money rule: amounts and quantities that can be stored, and the remainder of an invoice.
#include "clinic/core/repo/money_rule.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/util/money.h"
#include "desk/core/util/text.h"

#include <algorithm>
#include <cmath>

namespace MoneyRule {

double checked(double value, const QString& what) {
    if (!std::isfinite(value)) throw ClinicError(what + QStringLiteral(" ليس رقماً صالحاً."));
    if (value < 0) throw ClinicError(what + QStringLiteral(" لا يكون سالباً."));
    if (value > kMaxAmount)
        throw ClinicError(what + QStringLiteral(" أكبر من المسموح (") +
                          Money::fmt(kMaxAmount, false) + QStringLiteral(")."));
    return value;
}

double amount(double value, const QString& what) {
    return Money::round(checked(value, what));
}

qint64 quantity(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return 1;
    const QString text = util::latinDigits(value.toString().trimmed());
    if (text.isEmpty()) return 1;
    bool ok = false;
    const double q = text.toDouble(&ok);
    if (!ok || !std::isfinite(q) || q != std::trunc(q) || q < 1 || q > double(kMaxQuantity))
        throw ClinicError(QStringLiteral("الكمية عدد صحيح من 1 إلى ") +
                          QString::number(kMaxQuantity) + QStringLiteral("."));
    return static_cast<qint64>(q);
}

namespace {

// An amount as stored, in the currency's smallest units; an unreadable one counts as 0.
qint64 units(double value, double scale) {
    if (!std::isfinite(value)) value = 0;
    return std::llround(Money::round(value) * scale);
}

} // namespace

double remaining(double total, double paid) {
    // Counted in the currency's smallest units from the amounts as stored (each in the
    // currency's decimals), so no floating-point residue of the subtraction decides it.
    const double scale = std::pow(10.0, Money::decimals());
    const qint64 left = units(total, scale) - units(paid, scale);
    return left > 0 ? double(left) / scale : 0.0;
}

Settled settle(const QList<Owing>& invoices, double payments) {
    const double scale = std::pow(10.0, Money::decimals());
    qint64 pool = std::max<qint64>(0, units(payments, scale));
    Settled out;
    out.since.reserve(invoices.size());
    for (const Owing& invoice : invoices) {
        const qint64 left =
            std::max<qint64>(0, units(invoice.total, scale) - units(invoice.paid, scale));
        const qint64 taken = std::min(left, pool);
        pool -= taken;
        out.since << double(taken) / scale;
    }
    out.credit = double(pool) / scale;
    return out;
}

} // namespace MoneyRule

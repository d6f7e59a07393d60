// Currency table and amount formatting with Latin digits and "," thousands.
#include "desk/core/util/money.h"

#include "desk/core/schema/schema.h"
#include "desk/core/util/values.h"

#include <QHash>
#include <cmath>

namespace Money {

namespace {
// Shared by every function here, so a change of currency affects the decimals, rounding and symbol
// of all later calls.
QString g_currency = QStringLiteral("SYP");

const QHash<QString, QString>& symbols() {
    static const QHash<QString, QString> table{
        {"SYP", QStringLiteral("ل.س")}, {"USD", QStringLiteral("$")},
        {"ILS", QStringLiteral("₪")},   {"JOD", QStringLiteral("د.أ")},
        {"TRY", QStringLiteral("₺")},   {"EUR", QStringLiteral("€")},
        {"SAR", QStringLiteral("ر.س")}, {"IQD", QStringLiteral("د.ع")},
        {"EGP", QStringLiteral("ج.م")}, {"LBP", QStringLiteral("ل.ل")},
    };
    return table;
}
} // namespace

QString currency() {
    return g_currency;
}
void setCurrency(const QString& code) {
    g_currency = code;
}

int decimals() {
    return Schema::moneyDecimals(g_currency);
}

double round(double x) {
    return Schema::roundMoney(x, g_currency);
}

QString symbol() {
    // A currency without an entry shows its code instead.
    return symbols().value(g_currency, g_currency);
}

QString fmt(const QVariant& value, bool sym) {
    const double v = util::n(value);
    const bool whole = v == std::trunc(v);
    // Whole amounts show no decimals in any currency: 1500 USD reads "1,500 $", while 1234.5 reads
    // "1,234.50 $".
    const int dec = whole ? 0 : decimals();
    const double scale = std::pow(10.0, dec);
    // Rounding happens on the scaled amount before it is split, so a carry reaches the units:
    // 1.999 USD becomes 200 hundredths and reads "2.00", not "1.100".
    const double rounded = util::roundHalfAway(std::fabs(v) * scale);
    const auto units = static_cast<qint64>(std::floor(rounded / scale));
    const auto frac = static_cast<qint64>(rounded - static_cast<double>(units) * scale);

    QString digits = QString::number(units);
    // Working from the right keeps the remaining positions valid: 1234567 gets commas at 4 and
    // then 1. Three digits or fewer get none.
    for (qsizetype p = digits.size() - 3; p > 0; p -= 3)
        digits.insert(p, QLatin1Char(','));
    // No minus when the amount rounds to zero: -0.001 USD reads "0.00".
    QString out = (v < 0 && rounded > 0 ? QStringLiteral("-") : QString()) + digits;
    if (dec > 0)
        out += QLatin1Char('.') + QStringLiteral("%1").arg(frac, dec, 10, QLatin1Char('0'));
    if (sym) out += QLatin1Char(' ') + symbol();
    return out;
}

} // namespace Money

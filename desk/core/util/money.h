// Amounts in the workspace currency: decimals, rounding, symbol and display form.
#pragma once

#include <QString>
#include <QVariant>

namespace Money {

// The process-wide current currency code ("SYP" until a workspace is known).
[[nodiscard]] QString currency();
void setCurrency(const QString& code);

[[nodiscard]] int decimals();
[[nodiscard]] double round(double x);
[[nodiscard]] QString symbol();
[[nodiscard]] QString fmt(const QVariant& value, bool sym = true);

} // namespace Money

// Digit and letter folding for typed queries.
#pragma once

#include <QString>

namespace util {

// Arabic-Indic and Extended Arabic-Indic digits to Latin digits; all else unchanged.
[[nodiscard]] QString latinDigits(const QString& text);
// The form typed queries are matched in: Latin digits, lower case, alef/teh/yeh folded,
// harakat removed, trimmed.
[[nodiscard]] QString fold(const QString& text);

} // namespace util

// Digit and letter folding for typed queries.
#pragma once

#include <QString>

namespace util {

// Arabic-Indic and Extended Arabic-Indic digits to Latin digits; all else unchanged.
[[nodiscard]] QString latinDigits(const QString& text);
// The form typed queries are matched in: Latin digits, lower case, alef/teh/yeh folded,
// harakat removed, trimmed.
[[nodiscard]] QString fold(const QString& text);

// The folded form stored search keys and typed searches compare in, in one pass: Latin
// digits, lower case, no harakat (U+064B to U+065F), superscript alef or tatweel, أ إ آ ٱ as
// ا, ة as ه, ى and ئ as ي, ؤ as و, runs of whitespace as one blank, trimmed (the same text
// as DrugSearch::normalize, trimmed).
[[nodiscard]] QString searchKey(const QString& text);

} // namespace util

// Digit and letter folding for typed queries.
#pragma once

#include <QString>

namespace util {

// Arabic-Indic and Extended Arabic-Indic digits to Latin digits; all else unchanged.
[[nodiscard]] QString latinDigits(const QString& text);
// The folded form stored search keys and typed searches compare in, in one pass: Latin
// digits, lower case, no harakat (U+064B to U+065F), superscript alef or tatweel, أ إ آ ٱ as
// ا, ة as ه, ى and ئ as ي, ؤ as و, runs of whitespace (and zero-width spaces) as one blank,
// trimmed. The one folding of the patient search and the drug search.
[[nodiscard]] QString searchKey(const QString& text);

} // namespace util

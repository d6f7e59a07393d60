// Patient search that stays fast on a large clinic: an FTS5 trigram index over names,
// phones and folded names, kept current by triggers on cl_patients (so local writes, the
// pull's bulk writes and the server's renumbering are all indexed inside their own
// transaction), with the name-ordered scan for texts too short for trigrams.
#pragma once

#include "desk/core/db/local_db.h"

namespace PatientSearch {

// The folded form of a name that typed queries are compared in: Latin digits, lower case,
// no harakat or tatweel, alef forms as ا, ة as ه, ى and ئ as ي, ؤ as و, single blanks.
[[nodiscard]] QString key(const QString& text);
// The same folding as an SQL expression over `column` (LocalDb's search_key function).
[[nodiscard]] QString keySql(const QString& column);

// Creates the index and its triggers when missing and fills it from the existing rows; also
// the appointment indexes of visits and invoices that the day list needs.
void install(LocalDb& db);

// Rows whose name or phone contains the text, whose file number is the text, or whose
// folded name contains the folded text; not deleted; by name; at most `limit`.
[[nodiscard]] Rows search(LocalDb& db, const QString& text, int limit);
// The same without the index and the folding: the plain LIKE scan.
[[nodiscard]] Rows plain(LocalDb& db, const QString& text, int limit);

} // namespace PatientSearch

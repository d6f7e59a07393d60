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

// How many rows one step of completing the index indexes: a few milliseconds of work.
constexpr int kFillRows = 1000;

// Creates the index and its triggers when missing, so that every later write is indexed.
// A table of at most `rowsAtOnce` rows is indexed at once; a larger one is indexed by
// `fillSome` between turns of the event loop. Returns whether the index is complete.
bool install(LocalDb& db, int rowsAtOnce = kFillRows);
// One step of completing the install, in its own transaction: the next `rows` rows after
// rowid `after` (which moves on), or once every row is indexed, the next of the plain
// indexes (the name walk's, and the appointment indexes of visits and invoices that the day
// list needs), the last of which marks the index complete. A process stopped midway starts
// again from the first row: rows already indexed are skipped. Returns whether the index is
// complete.
bool fillSome(LocalDb& db, qint64& after, int rows = kFillRows);
// Whether the index is complete. Until it is, `search` gives the same rows by reading the
// table itself.
[[nodiscard]] bool ready(LocalDb& db);

// Rows whose name or phone contains the text, whose file number is the text, or whose
// folded name contains the folded text; not deleted; by name; at most `limit`.
[[nodiscard]] Rows search(LocalDb& db, const QString& text, int limit);
// The same without the index and the folding: the plain LIKE scan.
[[nodiscard]] Rows plain(LocalDb& db, const QString& text, int limit);

} // namespace PatientSearch

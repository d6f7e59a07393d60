// Drug suggestions for a prescription line that stay fast on a large catalogue: an FTS5
// trigram index over each drug's folded search text, kept current by triggers on `drugs`
// (so the pull's INSERT OR REPLACE batches and the wipe are indexed inside their own
// transaction), and a name index for walking the catalogue in order when a text is common.
#pragma once

#include "desk/core/db/local_db.h"

namespace DrugSuggest {

// How many rows one step of completing the index indexes: a few milliseconds of work.
constexpr int kFillRows = 1000;

// Creates the index and its triggers when missing, so that every later write is indexed.
// A catalogue of at most `rowsAtOnce` rows is indexed at once; a larger one is indexed by
// `fillSome` between turns of the event loop. Returns whether the index is complete.
bool install(LocalDb& db, int rowsAtOnce = kFillRows);
// One step of completing the install, in its own transaction: the next `rows` rows after
// rowid `after` (which moves on), or once every row is indexed, the name index that marks
// the index complete. Returns whether the index is complete.
bool fillSome(LocalDb& db, qint64& after, int rows = kFillRows);
// Whether the index is complete. Until it is, `suggest` answers as `plain` does.
[[nodiscard]] bool ready(LocalDb& db);

// Catalogue rows whose search text contains the folded `text`, by name, at most `limit`.
// Texts shorter than two characters once folded give none.
[[nodiscard]] Rows suggest(LocalDb& db, const QString& text, int limit = 6);
// The same answer by scanning every row with LIKE (no index): the reference the bench and
// the tests compare against.
[[nodiscard]] Rows plain(LocalDb& db, const QString& text, int limit = 6);

} // namespace DrugSuggest

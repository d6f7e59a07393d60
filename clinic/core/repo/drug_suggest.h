// Drug suggestions for a prescription line that stay fast on a large catalogue: an FTS5
// trigram index over each drug's folded search text, kept current by triggers on `drugs`
// (so the pull's INSERT OR REPLACE batches and the wipe are indexed inside their own
// transaction), and a name index for walking the catalogue in order when a text is common.
#pragma once

#include "desk/core/db/local_db.h"

namespace DrugSuggest {

// Creates the index, its triggers and the name index when missing, and fills the index
// from the catalogue already stored.
void install(LocalDb& db);

// Catalogue rows whose search text contains the folded `text`, by name, at most `limit`.
// Texts shorter than two characters once folded give none.
[[nodiscard]] Rows suggest(LocalDb& db, const QString& text, int limit = 6);
// The same answer by scanning every row with LIKE (no index): the reference the bench and
// the tests compare against.
[[nodiscard]] Rows plain(LocalDb& db, const QString& text, int limit = 6);

} // namespace DrugSuggest

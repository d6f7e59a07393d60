// The two text styles every screen uses: `ts` for text and `display` for headings.
// Sizes are logical pixels; colours travel separately (see kit::paintText and kit::label).
#pragma once

#include <QFont>

namespace theme {

// Text in the text family at `px`, weight `w` (400 regular .. 700 bold), falling back to
// Plex for any script the family lacks.
[[nodiscard]] QFont ts(qreal px, int w = 400);
// Headings: bold display family, falling back to the text family.
[[nodiscard]] QFont display(qreal px);
// The icon face at `px`; icons are drawn by their ligature names ("lock", "sync").
[[nodiscard]] QFont iconFont(qreal px);

} // namespace theme

// Fonts of the type scale. Screens name a step of the scale (`font(Type::Body)`); colours
// travel separately (see kit::paintText and kit::label).
#pragma once

#include "desk/ui/theme/tokens.h"

#include <QFont>

namespace theme {

// The step `t` of the type scale at weight `w`; the display steps are always bold.
[[nodiscard]] QFont font(Type t, Weight w = Weight::Regular);

// The faces at any size, for what the scale does not name: text shrunk to fit a box and
// printed documents, which measure in their own units.
//
// Text in the text family at `px`, weight `w` (400 regular .. 700 bold), falling back to
// Plex for any script the family lacks.
[[nodiscard]] QFont ts(qreal px, int w = 400);
// Headings: bold display family, falling back to the text family.
[[nodiscard]] QFont display(qreal px);
// The icon face at `px`; icons are drawn by their ligature names ("lock", "sync").
[[nodiscard]] QFont iconFont(qreal px);

} // namespace theme

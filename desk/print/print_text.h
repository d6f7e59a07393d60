// Text on printed documents that reads back as written. The PDF writer names each drawn
// glyph by the character its font's map gives it, so glyphs that shaping substitutes
// (joined Arabic forms, ligatures, digits shaped inside Arabic text) come out of a
// PDF's text as presentation forms or not at all. Here the visible text is drawn as the
// outlines of the shaped glyphs, and the logical characters are laid over it as
// invisible text, each Arabic letter on its own glyph box and each left-to-right run
// (numbers, Latin words) as one piece, scaled to the width it takes on the page.
#pragma once

#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace printtext {

// Draws `text` like QPainter::drawText(rect, flags, text) with `font` and the painter's
// pen and layout direction: the same glyphs at the same places, and a text layer that
// copying, searching and text extraction read as the logical text.
void draw(QPainter& p, const QRectF& rect, int flags, const QString& text, const QFont& font);

} // namespace printtext

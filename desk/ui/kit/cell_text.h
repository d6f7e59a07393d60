// Text in list cells: the direction of a text by its script, and the one- or two-line
// cell view.
#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace kit {

// Right-to-left when the text holds an Arabic letter (U+0600..U+06FF), else left-to-right.
[[nodiscard]] Qt::LayoutDirection dirOf(const QString& text);

// One line at 14 in ink (600 when bold), and under it `sub` at 12 in faint grey when given;
// each line takes its own direction and is cut with an ellipsis.
[[nodiscard]] QWidget* cellText(const QString& text, bool bold = false, const QString& sub = {});

// Wraps `text` in a first-strong isolate so that a phone number, file number or Latin name
// keeps its own order inside an Arabic sentence.
[[nodiscard]] QString isolate(const QString& text);

} // namespace kit

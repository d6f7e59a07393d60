// The looks DeskStyle paints by what a widget is marked as: the kinds of button, input
// frames and brand-coloured progress bars. The marks are private to the theme; widgets are
// marked through these functions only.
#pragma once

#include <QString>

class QWidget;

namespace theme {

enum class ButtonKind {
    Outlined,       // the default: white with a border
    Filled,         // the brand ground; the one main action
    Text,           // no ground until hovered
    Icon,           // an icon alone, muted
    Tonal,          // a soft grey ground
    Chip,           // a toggle of a choice row
    Danger,         // a red ground
    DangerOutlined, // red text and border
    Whatsapp,       // the sales contact
};

void setButtonKind(QWidget* w, ButtonKind kind);
// The kind a button was given; Outlined for any other widget.
[[nodiscard]] ButtonKind buttonKind(const QWidget* w);
// The kind named `name` ("filled", "dangerOutlined", ...); false in `ok` for an unknown name.
[[nodiscard]] ButtonKind buttonKindNamed(const QString& name, bool* ok);

// A frame drawn as an input's border (a multi-line text box).
void markInputFrame(QWidget* w);
[[nodiscard]] bool isInputFrame(const QWidget* w);
// A progress bar filled in the brand colour instead of ink.
void markBrandBar(QWidget* w);
[[nodiscard]] bool isBrandBar(const QWidget* w);

} // namespace theme

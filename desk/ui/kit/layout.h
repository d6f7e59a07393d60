// Box layouts measured in spacing tokens: `kit::vbox(parent, Space::M)` instead of a layout
// followed by margin and spacing numbers.
#pragma once

#include "desk/ui/theme/tokens.h"

#include <QMargins>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace kit {

using theme::Space;

// Margins in tokens, in QMargins order: left, top, right, bottom.
struct Insets {
    Space left = Space::None;
    Space top = Space::None;
    Space right = Space::None;
    Space bottom = Space::None;

    [[nodiscard]] static constexpr Insets all(Space s) { return {s, s, s, s}; }
    // `h` on the left and right, `v` above and below.
    [[nodiscard]] static constexpr Insets sides(Space h, Space v) { return {h, v, h, v}; }
    [[nodiscard]] QMargins margins() const;
};

// A layout on `parent` (none for one to be nested) with `spacing` between its items and
// `insets` around them; no margins unless given.
[[nodiscard]] QVBoxLayout* vbox(QWidget* parent, Space spacing = Space::None, Insets insets = {});
[[nodiscard]] QHBoxLayout* hbox(QWidget* parent, Space spacing = Space::None, Insets insets = {});
// Settles the spacing and margins of a layout made elsewhere.
void space(QLayout* layout, Space spacing, Insets insets = {});
// A fixed gap of `gap` in a box layout.
void gap(QBoxLayout* layout, Space gap);

} // namespace kit

// Token-measured box layouts.
#include "desk/ui/kit/layout.h"

#include <QBoxLayout>

namespace kit {

// Converts spacing tokens to pixels through theme::px when a layout is built. vbox and hbox hand
// their new layout to space(), which sets both spacing and margins, so the style's defaults do not
// show through.
QMargins Insets::margins() const {
    return {theme::px(left), theme::px(top), theme::px(right), theme::px(bottom)};
}

void space(QLayout* layout, Space spacing, Insets insets) {
    layout->setSpacing(theme::px(spacing));
    layout->setContentsMargins(insets.margins());
}

QVBoxLayout* vbox(QWidget* parent, Space spacing, Insets insets) {
    auto* l = new QVBoxLayout(parent);
    space(l, spacing, insets);
    return l;
}

QHBoxLayout* hbox(QWidget* parent, Space spacing, Insets insets) {
    auto* l = new QHBoxLayout(parent);
    space(l, spacing, insets);
    return l;
}

void gap(QBoxLayout* layout, Space gap) {
    layout->addSpacing(theme::px(gap));
}

} // namespace kit

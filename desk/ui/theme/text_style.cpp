// Text styles on the bundled faces.
#include "desk/ui/theme/text_style.h"

#include "desk/print/fonts.h"

#include <QStringList>

namespace theme {

namespace {
QFont sized(const QStringList& families, qreal px, int w) {
    QFont f;
    f.setFamilies(families);
    // One logical pixel is 0.75 point at the 96 dpi that logical pixels are measured at.
    f.setPointSizeF(px * 0.75);
    f.setWeight(QFont::Weight(w));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
} // namespace

QFont font(Type t, Weight w) {
    return isDisplay(t) ? display(px(t)) : ts(px(t), int(w));
}

QFont ts(qreal px, int w) {
    return sized({fonts::text}, px, w);
}

QFont display(qreal px) {
    return sized({fonts::display, fonts::text}, px, 700);
}

QFont iconFont(qreal px) {
    QFont f = sized({fonts::icons}, px, 400);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace theme

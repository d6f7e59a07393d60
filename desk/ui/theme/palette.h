// The palette of the one light theme. Every colour the interface paints comes from here;
// the measures (spacing, radii, type scale) are in tokens.h.
#pragma once

#include "desk/ui/theme/tokens.h"

#include <QColor>

namespace theme {

// Colours with a meaning across screens.
inline const QColor brand{0x1E, 0x54, 0xE6};         // filled buttons, focus, links
inline const QColor brandDisabled{0xB9, 0xC9, 0xF5}; // ground of a disabled filled button
inline const QColor ink{0x19, 0x19, 0x19};           // text, selected items, dark chips
inline const QColor ink2{0x37, 0x35, 0x2F};          // secondary ink, hover and selection tints
inline const QColor muted{0x6B, 0x6A, 0x66};         // muted text and icons, labels
inline const QColor faint{0xA5, 0xA4, 0xA0};         // hints, captions, headings
inline const QColor border{0xDC, 0xDC, 0xD9};        // inputs and outlined buttons
inline const QColor line{0xE9, 0xE9, 0xE7};          // dividers, card borders
inline const QColor soft{0xF1, 0xF1, 0xEF};          // progress track, icon discs
inline const QColor tinted{0xF7, 0xF7, 0xF5};        // side bar and tinted areas
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor danger{0xC4, 0x30, 0x2B}; // errors, destructive buttons
inline const QColor dangerGround{0xFD, 0xEB, 0xEC};
inline const QColor success{0x0F, 0x7B, 0x6C};
inline const QColor warning{0x9A, 0x67, 0x00};
inline const QColor warningGround{0xFB, 0xF3, 0xDB};
inline const QColor alert{0xE0, 0x3E, 0x3E};     // unread badge, failed sync
inline const QColor pregnancy{0xDB, 0x27, 0x77}; // the gestational age of a pregnancy

// Signal colours of the sync card and the toast marks.
inline const QColor syncIdle{0x0F, 0x9D, 0x7A};
inline const QColor syncOffline{0xD9, 0xA4, 0x00};
inline const QColor toastOk{0x6F, 0xD3, 0xB8};
inline const QColor toastError{0xFF, 0x8F, 0x8A};

// Grounds and marks of appointments: the queue's columns, a seen patient's block, the
// stripe of a patient who arrived, the edge of the hovered slot and the chat buttons.
inline const QColor columnGround{0xEF, 0xEF, 0xED};
inline const QColor doneGround{0xE7, 0xF3, 0xEF};
inline const QColor arrivedStripe{0xF5, 0x9E, 0x0B};
inline const QColor hoverEdge{0xD3, 0xD2, 0xCE};
inline const QColor chat{0x16, 0xA3, 0x4A};

// The dental chart: the ground of a selected tooth, an uncoloured face (at faceBlankAlpha),
// the cross over a missing tooth and the pill of an orthodontic appliance in place.
inline const QColor toothSelected{0xEA, 0xF0, 0xFD};
inline const QColor faceBlank{0x94, 0xA3, 0xB8};
inline constexpr int faceBlankAlpha = 89;
inline const QColor missingCross{0x64, 0x74, 0x8B};
inline const QColor orthoPill{0x9D, 0x17, 0x4D};
// The ground of the dental chart's three-dimensional mouth, matching the page's own.
inline const QColor mouthGround{0xEE, 0xF2, 0xF1};

// WhatsApp's own green for the sales contact.
inline const QColor whatsapp{0x12, 0x8C, 0x4A};
inline const QColor whatsappBorder{0x9B, 0xD9, 0xB3};
inline const QColor whatsappGround{0xF0, 0xFA, 0xF4};

// `c` at `alpha` of 255.
[[nodiscard]] inline QColor alpha(const QColor& c, int a) {
    QColor out = c;
    out.setAlpha(a);
    return out;
}
// `c` laid at `share` (0..1) over white, opaque.
[[nodiscard]] inline QColor overWhite(const QColor& c, double share) {
    const auto mix = [share](int v) { return int(v * share + 255 * (1 - share) + 0.5); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}
[[nodiscard]] inline QColor hoverTint() {
    return alpha(ink2, 15);
}
[[nodiscard]] inline QColor selectedTint() {
    return alpha(ink2, 20);
}

} // namespace theme

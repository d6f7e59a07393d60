// Colours of the front desk beyond the shared palette: the queue columns' ground, the day
// grid's block grounds and stripes, the hover marker's edge and the chat buttons' green.
#pragma once

#include <QColor>

namespace today::colors {

inline const QColor columnGround{0xEF, 0xEF, 0xED};
inline const QColor doneGround{0xE7, 0xF3, 0xEF};
inline const QColor arrivedStripe{0xF5, 0x9E, 0x0B};
inline const QColor hoverEdge{0xD3, 0xD2, 0xCE};
inline const QColor chat{0x16, 0xA3, 0x4A};

} // namespace today::colors

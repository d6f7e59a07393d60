// Keyboard for a box of chips (choice buttons laid out in wrapping rows): the arrow keys move
// the focus among its enabled buttons by their places on screen and stay inside the box, and
// Tab passes the whole box in one step, entering it at the checked chip (else the first).
#pragma once

class QWidget;

namespace kit {

// Applies to the buttons `box` holds now; call again after rebuilding them.
void chipKeys(QWidget* box);

} // namespace kit

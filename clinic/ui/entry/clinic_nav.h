// The clinic's module list for the side bar.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QList>

class Desk;

// The ordered modules for the current state of `desk`; rebuilt at every redraw.
[[nodiscard]] QList<NavItem> clinicNav(Desk& desk);

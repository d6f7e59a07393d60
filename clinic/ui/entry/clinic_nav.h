// The clinic's module list for the side bar.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QList>

class Clinic;
class Desk;

// The ordered modules for the current state of `desk`; rebuilt at every redraw.
[[nodiscard]] QList<NavItem> clinicNav(Desk& desk);

// The one repository of the clinic open on `desk`, made on first use and owned by the Desk;
// every screen and dialog of the clinic works with it.
[[nodiscard]] Clinic& clinicOf(Desk& desk);

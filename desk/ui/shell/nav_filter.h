// The shell's module filter: which items the signed-in member may see.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QList>

class Desk;

// Items that pass the role rules (ownerOnly needs the owner, doctorOnly a doctor), in order.
[[nodiscard]] QList<NavItem> visibleItems(const Desk& desk, const QList<NavItem>& items);

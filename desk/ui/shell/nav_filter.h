// The shell's module filter: which items the signed-in member may see.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QList>

class Desk;

// Items that pass the role rules (owners-only modules need the owner, doctors-only a doctor), in
// order.
[[nodiscard]] QList<NavItem> visibleItems(const Desk& desk, const QList<NavItem>& items);

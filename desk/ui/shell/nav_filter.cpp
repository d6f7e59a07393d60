// Role filter of the side bar.
#include "desk/ui/shell/nav_filter.h"

#include "desk/core/desk/desk.h"

// Drops an item when its access rule asks for a role the member lacks; an owner who is no doctor
// sees no doctors-only modules.
QList<NavItem> visibleItems(const Desk& desk, const QList<NavItem>& items) {
    QList<NavItem> out;
    for (const auto& item : items) {
        if (item.access == NavAccess::owners && !desk.isOwner()) continue;
        if (item.access == NavAccess::doctors && !desk.isDoctor()) continue;
        out << item;
    }
    return out;
}

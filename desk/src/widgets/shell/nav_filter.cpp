// Role filter of the side bar.
#include "widgets/shell/nav_filter.h"

#include "desk/desk.h"

// Copies the permitted entries in their given order; an item marked both ownerOnly and doctorOnly
// needs both roles.
QList<NavItem> visibleItems(const Desk& desk, const QList<NavItem>& items) {
    QList<NavItem> out;
    for (const auto& item : items) {
        if (item.ownerOnly && !desk.isOwner()) continue;
        if (item.doctorOnly && !desk.isDoctor()) continue;
        out << item;
    }
    return out;
}

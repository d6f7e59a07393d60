// One module of the side bar, as the application describes it to the shell. Everything the
// shell keys by module (its stack, the visited set, the current module) uses `id`, never the
// position in the list: the list changes at run time with the workspace's modules and roles.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class NavStack;
class QWidget;

// Who sees a module.
enum class NavAccess { everyone, doctors, owners };

struct NavItem {
    QString id; // stable module id, unique in the list ("today", "patients", ...)
    QString label;
    QString icon;                            // standard icon name, outlined style
    std::function<QWidget*(NavStack&)> page; // builds the module's first screen
    std::optional<int> shortcut;             // Qt::Key of the function key, if any
    NavAccess access = NavAccess::everyone;
    QString group;       // section heading, "" for none
    bool online = false; // needs the internet
};

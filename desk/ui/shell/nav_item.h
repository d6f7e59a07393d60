// One module of the side bar, as the application describes it to the shell.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class NavStack;
class QWidget;

struct NavItem {
    QString label;
    QString icon;                            // standard icon name, outlined style
    std::function<QWidget*(NavStack&)> page; // builds the module's first screen
    std::optional<int> shortcut;             // Qt::Key of the function key, if any
    bool ownerOnly = false;
    bool doctorOnly = false;
    QString group;       // section heading, "" for none
    bool online = false; // needs the internet
};

// The first screen of a module whose full screen is not part of this build yet: its title
// and, for web modules, the address path it opens.
#pragma once

#include <QString>

class QWidget;

[[nodiscard]] QWidget* modulePage(const QString& title, const QString& webPath = {});

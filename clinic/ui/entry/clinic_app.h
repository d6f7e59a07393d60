// The clinic application's entry: boots the Desk, registers the after-sync hook and
// fills the host's main window.
#pragma once

#include <QStringList>

class QMainWindow;

namespace ClinicApp {

// Boots the Desk and shows the root view in `window`; the window owns what it shows.
// Returns 0, or a non-zero status when start-up failed.
int start(QMainWindow& window, const QStringList& args);

} // namespace ClinicApp

// Start-up of the clinic application inside the host window.
#include "main/clinic_app.h"

#include "app/desk_app.h"
#include "desk/desk.h"
#include "main/clinic_nav.h"
#include "theme/desk_theme.h"

#include <QApplication>
#include <QMainWindow>

namespace ClinicApp {

int start(QMainWindow& window, const QStringList& args) {
    Q_UNUSED(args);
    theme::applyDeskTheme(*qApp);
    std::unique_ptr<Desk> booted = Desk::boot();
    // The window becomes the desk's parent and deletes it, so the plain pointer in the hook below
    // relies on the window staying alive.
    Desk* desk = booted.release();
    desk->setParent(&window);
    desk->hooks().append([desk]() -> QCoro::Task<void> { return clinicAlerts(*desk); });
    // QMainWindow takes ownership of its central widget.
    window.setCentralWidget(new DeskApp(*desk, clinicNav, &window));
    return 0;
}

} // namespace ClinicApp

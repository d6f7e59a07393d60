// Start-up of the clinic application inside the host window.
#include "clinic/ui/entry/clinic_app.h"

#include "clinic/core/alerts/clinic_alerts.h"
#include "clinic/core/product/clinic_product.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QMainWindow>

namespace ClinicApp {

int start(QMainWindow& window, const QStringList& args) {
    Q_UNUSED(args);
    theme::applyDeskTheme(*qApp);
    std::unique_ptr<Desk> booted = Desk::boot(clinicProduct());
    // Ownership passes from the unique_ptr to the window through the parent link, so the window
    // deletes the Desk.
    Desk* desk = booted.release();
    desk->setParent(&window);
    // The lambda only hands on the task of clinicAlerts and is no coroutine itself, so no
    // coroutine frame depends on its capture.
    desk->hooks().append([desk]() -> QCoro::Task<void> { return clinicAlerts(*desk); });
    window.setCentralWidget(new DeskApp(*desk, clinicNav, &window));
    return 0;
}

} // namespace ClinicApp

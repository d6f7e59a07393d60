// Start-up of the clinic application inside the host window.
#include "main/clinic_app.h"

#include "desk/desk.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

namespace ClinicApp {

int start(QMainWindow& window, const QStringList& args) {
    Q_UNUSED(args);
    std::unique_ptr<Desk> booted = Desk::boot();
    Desk* desk = booted.release();
    desk->setParent(&window);

    // The root view follows the stage; the full shell, setup and lock screens replace it.
    auto* root = new QLabel(&window);
    root->setObjectName(QStringLiteral("stageView"));
    root->setAlignment(Qt::AlignCenter);
    const auto redraw = [root, desk] {
        root->setText(QStringLiteral("Quorvel Clinic — ") + stageName(desk->stage()));
    };
    redraw();
    QObject::connect(desk, &Desk::changed, root, redraw);
    window.setCentralWidget(root);
    return 0;
}

} // namespace ClinicApp

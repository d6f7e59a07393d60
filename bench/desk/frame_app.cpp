// Child of bench_first_frame: the host's start-up (the application module loaded as the
// host loads it, the same window), showing whatever first screen the data folder in
// QUORVEL_DATA_DIR leads to.
//   bench_frame_app FILE.bmp
#include "app_entry.h"
#include "frame_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    bench::Phases phases;
    phases.mark("loaded");
    quorvel_app_prepare();
    QApplication app(argc, argv);
    phases.mark("application");
    if (argc < 2) return 2;
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    QMainWindow window;
    bench::appWindow(window);
    const QStringList moduleArgs;
    if (const int status = quorvel_app_start(&window, &moduleArgs); status != 0) return status;
    phases.mark("started");
    bench::FirstFrame frame(window, QString::fromLocal8Bit(argv[1]), &phases);
    window.show();
    frame.arm();
    return QApplication::exec();
}

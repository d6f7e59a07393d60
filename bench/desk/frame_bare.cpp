// Child of bench_first_frame: a bare Qt window of the application's size, nothing in it.
//   bench_frame_bare FILE.bmp
#include "frame_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    bench::Phases phases;
    phases.mark("loaded");
    QApplication app(argc, argv);
    phases.mark("application");
    if (argc < 2) return 2;
    QMainWindow window;
    bench::appWindow(window);
    phases.mark("started");
    bench::FirstFrame frame(window, QString::fromLocal8Bit(argv[1]), &phases);
    window.show();
    frame.arm();
    return QApplication::exec();
}

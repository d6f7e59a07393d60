// QuorvelClinic: keeps one instance per user session, creates the main window and starts
// the application module in it.
#include "app_entry.h"
#include "desk/core/desk/release_stamp.h"
#include "module_args.h"
#include "single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    quorvel_app_prepare();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    QApplication::setApplicationVersion(releaseVersion(QStringLiteral(QUORVEL_VERSION)));
    const QStringList args = QApplication::arguments();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvel Clinic"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption shotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Render the first frame to FILE and exit (headless checks)."),
        QStringLiteral("FILE"));
    parser.addOption(shotOption);
    // Exits with a message for --help, --version and an unknown option.
    parser.process(args);
    const bool screenshot = parser.isSet(shotOption);

    // A second start brings the first window forward and ends.
    SingleInstance instance;
    if (!screenshot && instance.handedOver()) return 0;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel Clinic"));
    window.setMinimumSize(1100, 680);
    window.setGeometry(40, 30, 1366, 820);

    if (!screenshot)
        instance.listen([&window] {
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window.show();
            window.raise();
            window.activateWindow();
        });

    const QStringList moduleArgs = moduleArguments(args);
    if (const int status = quorvel_app_start(&window, &moduleArgs); status != 0) return status;

    // --screenshot FILE renders the first frame to FILE and exits (headless checks).
    if (screenshot) {
        window.show();
        const QString file = parser.value(shotOption);
        QTimer::singleShot(0, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 2);
        });
        return QApplication::exec();
    }
    // The window appears with its first frame, maximised.
    window.showMaximized();
    return QApplication::exec();
}

// QuorvelClinic: creates the main window and starts the application module in it.
#include "app_entry.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    QApplication::setApplicationVersion(QStringLiteral("3.6.0"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel Clinic"));
    window.setMinimumSize(1100, 680);
    window.setGeometry(40, 30, 1366, 820);

    const QStringList args = QApplication::arguments();
    if (const int status = quorvel_app_start(&window, &args); status != 0) return status;
    window.show();

    // --screenshot FILE renders the first frame to FILE and exits (headless checks).
    if (const auto at = args.indexOf(QStringLiteral("--screenshot")); at > 0 && at + 1 < args.size()) {
        const QString file = args.at(at + 1);
        QTimer::singleShot(0, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 2);
        });
    }
    return QApplication::exec();
}

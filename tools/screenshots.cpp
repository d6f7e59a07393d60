// quorvel-screenshots: renders every screen and dialog of the window frame to PNG files in
// one folder (default "screenshots"), with the bundled fonts, without a display.
//   QT_QPA_PLATFORM=offscreen quorvel-screenshots [FOLDER] [mouth]
// With "mouth", only the three-dimensional mouth (which wants an X display: shots_mouth.cpp).
#include "shots.h"

#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/web/web_engine.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    prepareForWebEngine();
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("mouth")) {
        theme::applyDeskTheme(app);
        return shots::renderMouth(folder) ? 0 : 1;
    }
    return shots::renderAll(folder) ? 0 : 1;
}

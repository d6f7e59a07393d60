// The application object of the benches that build and paint widgets: the offscreen platform
// unless one is chosen, the window's right-to-left direction and the desk theme, as the
// application has them.
#pragma once

#include "desk/ui/theme/desk_theme.h"

#include <QApplication>

namespace bench {

class UiApp {
public:
    UiApp(int& argc, char** argv) : m_app(argc, argv) {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        theme::applyDeskTheme(m_app);
    }

private:
    // Made before the application, which reads the platform when it starts.
    struct OffscreenUnlessChosen {
        OffscreenUnlessChosen() {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    } m_platform;
    QApplication m_app;
};

} // namespace bench

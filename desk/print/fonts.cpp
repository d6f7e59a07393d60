// Registration of the bundled faces.
#include "desk/print/fonts.h"

#include <QFontDatabase>

namespace fonts {

// Registers the font files once per process: the first call runs the static's initializer, and
// later calls return the stored result, even a failure.
bool load() {
    static const bool loaded = [] {
        bool ok = true;
        for (const char* file : {"IBMPlexSansArabic-Regular.ttf", "IBMPlexSansArabic-Medium.ttf",
                                 "IBMPlexSansArabic-SemiBold.ttf", "IBMPlexSansArabic-Bold.ttf",
                                 "NotoKufiArabic-Bold.ttf", "MaterialIconsOutlined.ttf"}) {
            const QString path = QStringLiteral(":/desk/fonts/") + QLatin1String(file);
            // Registration stands left of && so that one failed face does not skip the rest.
            ok = QFontDatabase::addApplicationFont(path) >= 0 && ok;
        }
        return ok;
    }();
    return loaded;
}

} // namespace fonts

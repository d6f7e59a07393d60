// Application-wide theme settings.
#include "desk/ui/theme/desk_theme.h"

#include "desk/print/fonts.h"
#include "desk/ui/theme/desk_style.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QToolTip>
#include <QTranslator>

namespace theme {

// Builds the theme's palette and applies the application-wide look in one pass: bundled fonts,
// style, palette, default fonts, layout direction, locale and toolkit translations. applyDeskTheme
// uses deskPalette twice, for the application and for tool tips, which keep a palette of their
// own. Fonts are loaded before any font is set, so that the families named by the type scale can
// be found.
QPalette deskPalette() {
    QPalette p;
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, tinted);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::Highlight, brand);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, brand);
    p.setColor(QPalette::LinkVisited, brand);
    p.setColor(QPalette::ToolTipBase, ink);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::PlaceholderText, faint);
    p.setColor(QPalette::Light, white);
    p.setColor(QPalette::Midlight, soft);
    p.setColor(QPalette::Mid, line);
    p.setColor(QPalette::Dark, border);
    p.setColor(QPalette::Shadow, alpha(ink, 51));
    // Setting a role without a group writes it for every group, so these disabled colours must
    // come after the general ones or they would be overwritten by ink.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faint);
    return p;
}

void applyDeskTheme(QApplication& app) {
    fonts::load();
    // The application takes ownership of the style.
    QApplication::setStyle(new DeskStyle);
    QApplication::setPalette(deskPalette());
    QApplication::setFont(font(Type::Body));
    QToolTip::setFont(font(Type::Caption));
    QPalette tip = deskPalette();
    QToolTip::setPalette(tip);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setApplicationDisplayName(QString());
    // Arabic texts for the toolkit's own dialogs (buttons, date picker, print and file
    // dialogs). An Arabic locale whose digits are Latin, like every number the application
    // shows.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt searches the translator installed last first, so qt_ar is asked before qtbase_ar.
    for (const char* name : {"qtbase_ar", "qt_ar"}) {
        // Installing a translator does not transfer ownership; the application as parent keeps it
        // alive. One that fails to load is deleted at once, and its texts stay untranslated.
        auto* tr = new QTranslator(&app);
        if (tr->load(QLatin1String(name), dir))
            QApplication::installTranslator(tr);
        else
            delete tr;
    }
}

} // namespace theme

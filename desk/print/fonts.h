// The bundled typefaces: IBM Plex Sans Arabic for text and print, Noto Kufi Arabic for
// headings, Material Icons (outlined) for icons. Loaded once from the resources of the print
// library, which holds them so that documents can be laid out without the interface.
#pragma once

#include <QString>

namespace fonts {

inline const QString text = QStringLiteral("IBM Plex Sans Arabic");
inline const QString display = QStringLiteral("Noto Kufi Arabic");
inline const QString icons = QStringLiteral("Material Icons Outlined");

// Registers every bundled face with the application's font database; idempotent.
// Answers false when a face could not be loaded.
bool load();

// Resource paths of the two faces documents are printed with.
inline const QString printRegular = QStringLiteral(":/desk/fonts/IBMPlexSansArabic-Regular.ttf");
inline const QString printBold = QStringLiteral(":/desk/fonts/IBMPlexSansArabic-Bold.ttf");

} // namespace fonts

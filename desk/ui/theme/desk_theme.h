// The application theme: fonts, Fusion with the theme's palette and DeskStyle, Arabic
// translations of the toolkit's own dialogs, and the right-to-left layout.
#pragma once

class QApplication;
class QPalette;

namespace theme {

// Settles the whole application's look; call once, before the first window is shown.
void applyDeskTheme(QApplication& app);
[[nodiscard]] QPalette deskPalette();

} // namespace theme

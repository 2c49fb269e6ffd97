#pragma once

class QWindow;

namespace pelmora {

// Asks the window manager to draw the frame around `window` light or dark, so the title
// bar matches the theme. X11 only (the _GTK_THEME_VARIANT hint that GNOME, KDE and most
// others read); elsewhere nothing happens.
void setWindowFrameDark(QWindow& window, bool dark);

}  // namespace pelmora

#pragma once

#include <QIcon>

class QWidget;

namespace tallimar {

// The icon drawn for Tallimar, in the sizes built into the program.
QIcon application_icon();

// The desktop matches the windows to the installed desktop entry (its taskbar entry and icon on
// Wayland too). Set before the first window is made.
void set_desktop_entry();

// Every window shows the icon.
void set_application_icon();

// Sets the icon once `window`, just shown, is first on the screen: reading the icon's images and handing all its
// sizes to the window system would otherwise hold up the window's first picture.
void set_application_icon_once_shown(QWidget* window);

}  // namespace tallimar

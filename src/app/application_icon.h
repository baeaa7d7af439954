#pragma once

#include <QIcon>

namespace tallimar {

// The icon drawn for Tallimar, in the sizes built into the program.
QIcon application_icon();

// The desktop matches the windows to the installed desktop entry (its taskbar entry and icon on
// Wayland too). Set before the first window is made.
void set_desktop_entry();

// Every window shows the icon.
void set_application_icon();

}  // namespace tallimar

#pragma once

#include <QIcon>

namespace tallimar {

// The icon drawn for Tallimar, in the sizes built into the program.
QIcon application_icon();

// Every window shows the icon, and the desktop matches the windows to the installed desktop entry
// (its taskbar entry and icon on Wayland too).
void set_application_icon();

}  // namespace tallimar

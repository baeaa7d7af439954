/*
 * Builds the window icon from PNG images in the program's resources.
 */
#include "app/application_icon.h"

#include <QApplication>

namespace tallimar {

QIcon application_icon() {
    QIcon icon;
    // One arg() fills both places of %1: 16 gives ":/icons/16x16/apps/tallimar.png".
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/tallimar.png").arg(size), QSize(size, size));
    return icon;
}

void set_desktop_entry() { QGuiApplication::setDesktopFileName("com.vorn.tallimar"); }

void set_application_icon() { QApplication::setWindowIcon(application_icon()); }

}  // namespace tallimar

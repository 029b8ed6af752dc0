#include "app_delegate.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

void AppDelegate::configure(QApplication &application)
{
    application.setQuitOnLastWindowClosed(true);
    // Up to 128 pixels: an X server may refuse the window's icon property when it also holds a 256-pixel image.
    QIcon icon;
    for (const int size : { 16, 32, 48, 64, 128 })
        icon.addFile(u":/tavrin/tavrin-%1.png"_s.arg(size));
    application.setWindowIcon(icon);
    // Lets the desktop match our windows to tavrin.desktop (its name and icon), under Wayland in particular.
    application.setDesktopFileName(u"tavrin"_s);
}

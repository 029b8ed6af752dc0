#include "app_delegate.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

void AppDelegate::configure(QApplication &application)
{
    application.setQuitOnLastWindowClosed(true);
    application.setWindowIcon(QIcon(u":/tavrin/tavrin.png"_s));
    // Lets the desktop match our windows to tavrin.desktop (its name and icon), under Wayland in particular.
    application.setDesktopFileName(u"tavrin"_s);
}

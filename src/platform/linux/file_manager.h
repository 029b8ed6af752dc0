#pragma once

#include <QDBusConnection>
#include <QString>

// Asks the desktop's file manager to show the file at `path` selected in its folder, over the freedesktop
// org.freedesktop.FileManager1 interface (ShowItems) on `bus`, which Nautilus, Dolphin, Nemo, Thunar and others serve.
// False when no one owns that name on `bus`: nothing was asked. The call is not awaited, since a file manager may take
// seconds to open its window and the interface reports nothing useful back.
bool showInFileManager(const QString &path, const QDBusConnection &bus);

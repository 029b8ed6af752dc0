/*
 * Finds the settings file in Qt's test-mode location and clears whatever stands there.
 */
#include "support/settings_test_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SettingsTestFile {

QString path()
{
    QStandardPaths::setTestModeEnabled(true);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tavrin/Tavrin.conf");
}

void remove()
{
    // QFile::remove fails on a directory, which the next call then takes away.
    QFile::remove(path());
    QDir(path()).removeRecursively();
}

} // namespace SettingsTestFile

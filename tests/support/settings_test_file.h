#pragma once

#include <QString>

// The file SettingsPreferenceStore keeps, in Qt's test-mode location (~/.qttest) so that tests never touch the
// user's own settings.
namespace SettingsTestFile {

// Turns Qt's test mode on and yields the file's path.
QString path();
// Removes the file, and a directory made in its place.
void remove();

} // namespace SettingsTestFile

#pragma once

#include <QStringList>

// The App library's console entry, run by the host on a QCoreApplication once the platform services are registered:
// makes the service registrations and runs the command in `arguments` (the program's, its name first). Returns the
// exit status.
int commandLineMain(const QStringList &arguments);

#pragma once

#include <QStringList>

class QQuickWidget;

// The App library's entry routine, run by the host once its window holds `view`: makes the service registrations
// and shows the application in the view. `waitingFiles` (absolute paths) wait on the discovery screen until the user
// chooses a peer, then go to it.
void appMain(QQuickWidget &view, const QStringList &waitingFiles);

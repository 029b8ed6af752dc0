#include "features/transfer_screen/application/waiting_files.h"

#include <utility>

WaitingFiles::WaitingFiles(Send send)
    : _send(std::move(send))
{ }

void WaitingFiles::add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    _paths += paths;
    Q_EMIT countChanged();
}

void WaitingFiles::sendNow()
{
    if (_paths.isEmpty())
        return;
    // A file that vanished meanwhile ends the sending like a picked one: the failure goes unreported.
    (void)_send(std::exchange(_paths, {}));
    Q_EMIT countChanged();
}

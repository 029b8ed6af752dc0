/*
 * Builds the texts that name a peer. Both `who` and the record's title use the name-based title,
 * so the unknown-model marker is replaced in one place.
 */
#include "features/discovery_screen/presentation/ui/peer_labels.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace PeerLabels {

QString title(const QString &name)
{
    if (name == DeviceInfo::unknownModelName)
        return QCoreApplication::translate("PeerLabels", "Unknown device");
    return name;
}

QString title(const DeviceInfo &device)
{
    return title(device.name());
}

QString place(const DeviceInfo &device)
{
    return device.roomCode() + u" · "_s + device.ip() + u':' + QString::number(device.tcpPort());
}

QString who(const DeviceInfo &device)
{
    // One arg call fills all three places at once, so a "%2" inside a peer's name stays text.
    return u"%1 (%2, %3)"_s.arg(title(device), device.roomCode(), device.ip());
}

} // namespace PeerLabels

#include "features/discovery_screen/application/beacon_reader.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

void readBeaconSlice(QUdpSocket &socket, const std::function<void(const QHostAddress &, const Beacon &)> &onBeacon)
{
    for (int read = 0; read < maxBeaconsPerTurn && socket.hasPendingDatagrams(); ++read) {
        // Anything longer than a beacon can be is cut short by the kernel here and refused undecoded.
        const QNetworkDatagram datagram = socket.receiveDatagram(maxBeaconBytes + 1);
        if (!datagram.isValid())
            break; // a read error, not a datagram: retrying now would spin; readyRead comes again for what is left
        if (datagram.data().size() > maxBeaconBytes)
            continue;
        if (const std::optional<Beacon> beacon = decodeBeacon(datagram.data()))
            onBeacon(datagram.senderAddress(), *beacon);
    }
}

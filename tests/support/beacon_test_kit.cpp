/*
 * Redirects console output into a list and opens, shares and empties UDP sockets for the beacon
 * tests.
 */
#include "beacon_test_kit.h"

#include "common/console.h"
#include "features/discovery_screen/application/udp_socket_binding.h"

#include <QNetworkDatagram>

#include <QUdpSocket>

BeaconTestKit::ConsoleCapture::ConsoleCapture()
{
    // The sink holds a plain pointer to this object, so the destructor has to remove it before the
    // list goes away.
    Console::setSinkForTesting([this](const QString &line) { lines.append(line); });
}

BeaconTestKit::ConsoleCapture::~ConsoleCapture()
{
    Console::setSinkForTesting({});
}

quint16 BeaconTestKit::freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system choose; the socket closes on return, which frees the port for the
    // caller.
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

std::unique_ptr<QUdpSocket> BeaconTestKit::sharedListener(quint16 port)
{
    auto socket = std::make_unique<QUdpSocket>();
    bindToAnyIPv4(*socket, port, { .reuseAddress = true, .reusePort = true, .broadcast = false });
    return socket;
}

QByteArrayList BeaconTestKit::drain(QUdpSocket &socket)
{
    QByteArrayList payloads;
    while (socket.hasPendingDatagrams())
        payloads.append(socket.receiveDatagram().data());
    return payloads;
}

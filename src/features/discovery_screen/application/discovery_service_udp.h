#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/application/beacon_reader.h"
#include "features/discovery_screen/application/device_table.h"
#include "features/discovery_screen/domain/models/device_info.h"

#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DeviceInformation;
class NetworkInfo;
class QTimer;
class QUdpSocket;

// Makes this instance visible on the LAN and hears the others: once started it sends a presence beacon every second
// to the Wi-Fi broadcast address, listens for every instance's beacons (its own included), keeps one record per
// sender address and room, forgets records silent for more than 5 s, and publishes the live list on every change.
// Runs at most once: a start after a start or a stop fails. Everything runs on the owning thread's event loop.
class DiscoveryServiceUdp : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 beaconPort = 12345;
    // Datagrams read in one event-loop turn (see beacon_reader.h).
    static constexpr int maxDatagramsPerTurn = maxBeaconsPerTurn;

    // Tests move the service off the well-known port so that several can run side by side.
    struct Ports {
        quint16 listen = beaconPort;
        quint16 destination = beaconPort;
    };

    DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock = systemClock());
    DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock, Ports ports);
    ~DiscoveryServiceUdp() override;

    // Computes the targets, binds both sockets and starts the 1 s beacon and purge ticks (the first beacon leaves
    // after one tick). Fails with the reason when a step fails; steps done before it stay done.
    QFuture<void> start(const QString &room, qint64 port);
    // Stops both ticks, closes both sockets and forgets every record, without emitting.
    void stop();

    // The hardware model identifier, or DeviceInfo::unknownModelName when the platform cannot say.
    QFuture<QString> getDeviceName();
    // Always "ПК".
    QFuture<QString> getDeviceType();

Q_SIGNALS:
    // The whole live list in first-heard order. Always delivered from the event loop after the change that caused
    // it, never from inside start, stop or a socket handler. Changes made within one event-loop turn go out as one
    // list, the latest; a change still unpublished when the service stops is never published.
    void devicesChanged(const QList<DeviceInfo> &devices);

private:
    QList<QHostAddress> _calcBroadcast() const;
    void _bindSockets();
    void _startTimers(const QString &room, qint64 port);
    void _broadcast(const QString &room, qint64 port);
    void _onRead();
    void _purge();
    void _publish();

    NetworkInfo &_network;
    DeviceInformation &_device;
    Clock _clock;
    Ports _ports;

    DeviceTable _devices;
    std::optional<QString> _myName;
    std::optional<QString> _myType;
    std::unique_ptr<QUdpSocket> _listenSocket;
    std::unique_ptr<QUdpSocket> _sendSocket;
    std::unique_ptr<QTimer> _broadcastTimer;
    std::unique_ptr<QTimer> _purgeTimer;
    QList<QHostAddress> _targets { QHostAddress(QHostAddress::Broadcast) };
    bool _publicationQueued = false;
};

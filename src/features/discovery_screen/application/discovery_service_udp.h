#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/domain/models/device_info.h"
#include "platform/device_information.h"
#include "platform/network_info.h"

#include <QFuture>
#include <QList>
#include <QObject>

// Stand-in with the beacon service's interface, sending and hearing nothing, until the real one lands.
class DiscoveryServiceUdp : public QObject {
    Q_OBJECT
public:
    DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock = systemClock());

    QFuture<void> start(const QString &room, qint64 port);
    void stop();
    QFuture<QString> getDeviceName();
    QFuture<QString> getDeviceType();

Q_SIGNALS:
    void devicesChanged(const QList<DeviceInfo> &devices);

private:
    NetworkInfo &_network;
    DeviceInformation &_device;
    Clock _clock;
};

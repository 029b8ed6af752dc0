#include "features/discovery_screen/application/discovery_service_udp.h"

#include "common/async.h"

DiscoveryServiceUdp::DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock)
    : _network(network)
    , _device(device)
    , _clock(std::move(clock))
{ }

QFuture<void> DiscoveryServiceUdp::start(const QString &, qint64)
{
    return Async::ready();
}

void DiscoveryServiceUdp::stop() { }

QFuture<QString> DiscoveryServiceUdp::getDeviceName()
{
    return Async::ready(_device.modelIdentifier().value_or(QStringLiteral("Неизвестное устройство")));
}

QFuture<QString> DiscoveryServiceUdp::getDeviceType()
{
    return Async::ready(QStringLiteral("ПК"));
}

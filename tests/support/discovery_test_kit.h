#pragma once

#include "beacon_test_kit.h"
#include "common/async.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/dns_sd_browser.h"
#include "transfer_platform_fakes.h"

#include <QStringList>
#include <QTcpServer>

#include <optional>

// Fakes and fixtures for the discovery controller tests.
namespace DiscoveryTestKit {

// A browser whose start succeeds or fails as the test says, and whose results the test emits.
class FakeDnsSdBrowser : public DnsSdBrowser {
public:
    QFuture<void> startBrowsing(const QString &serviceType) override
    {
        startedTypes.append(serviceType);
        return failure ? Async::failed(*failure) : Async::ready();
    }
    void stopBrowsing() override { ++stops; }
    void resolve(const ResolvedService &service) { Q_EMIT serviceResolved(service); }

    std::optional<QString> failure;
    QStringList startedTypes;
    int stops = 0;
};

// A peer record as beacons report it, last seen when a ManualClock starts.
inline DeviceInfo peerRecord(
    const QString &ip, const QString &name, qint64 port = 50123, const QString &deviceType = QStringLiteral("ПК"))
{
    return DeviceInfo({ .roomCode = QStringLiteral("room"),
        .ip = ip,
        .name = name,
        .tcpPort = port,
        .lastSeen = BeaconTestKit::ManualClock().now(),
        .deviceType = deviceType });
}

// A controller over a real server, client and beacon service. The beacon service listens and sends on two spare
// ports, so it hears nothing on its own; tests feed it beacon lists by emitting its signal, or beacons by sending them
// to `ports.listen`, and hear its own on `ports.destination`.
template<typename Browser = FakeDnsSdBrowser> struct ControllerRig {
    BeaconTestKit::StaticNetworkInfo network;
    BeaconTestKit::StaticDeviceInformation device;
    BeaconTestKit::ManualClock clock;
    const DiscoveryServiceUdp::Ports ports { .listen = BeaconTestKit::freeUdpPort(),
        .destination = BeaconTestKit::freeUdpPort() };
    DiscoveryServiceUdp udp { network, device, clock.clock(), ports };
    Browser browser;
    LinkIoThread io;
    WsServer server { io };
    WsClient client { io };
    DiscoveryController controller { client, server, udp, browser, device, clock.clock() };
    // The screen's choices about peers, asking before a peer connects as a fresh install does.
    FakePreferenceStore preferences;
    PeerSettings settings { preferences };

    ~ControllerRig() { controller.dispose(); }

    // A beacon record for `ip` in `room`, last seen `ageUs` microseconds before the clock's present time.
    DeviceInfo beaconRecord(const QString &ip, const QString &room, qint64 ageUs = 0) const
    {
        return DeviceInfo({ .roomCode = room,
            .ip = ip,
            .name = QStringLiteral("Peer"),
            .tcpPort = 50123,
            .lastSeen = clock.now().plusMicroseconds(-ageUs),
            .deviceType = QStringLiteral("ПК") });
    }
};

// A port on loopback where nothing listens: a link opened there is refused, as by a peer whose app has quit.
inline quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace DiscoveryTestKit

#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/application/device_table.h"
#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

class DeviceInformation;
class DiscoveryServiceUdp;
class DnsSdBrowser;
class WsClient;
class WsServer;
struct ResolvedService;

// Runs discovery for the discovery screen: starts the WebSocket server, the beacons and DNS-SD browsing, keeps one
// registry of live peers keyed by `ip` (beacon records under their address, DNS-SD records under their host name)
// and publishes it as `devices`; publishes every link the server accepts as `incomingSocket`.
class DiscoveryController : public QObject {
    Q_OBJECT
public:
    inline static const QString serviceType = QStringLiteral("_p2ptransfer._tcp.");
    static constexpr int purgeIntervalMs = 5000;
    // Two seconds longer than the beacon service keeps a silent peer.
    static constexpr qint64 maxAgeMicroseconds = 7'000'000;

    DiscoveryController(WsClient &client, WsServer &server, DiscoveryServiceUdp &udp, DnsSdBrowser &browser,
        DeviceInformation &device, Clock clock = systemClock());

    // Starts the server on `preferredPort` when it is free, else on any port, and yields the port; from then on every
    // accepted link becomes `incomingSocket`.
    QFuture<qint64> startServer(quint16 preferredPort = 0);
    // Starts the beacons (fails as they fail, before anything else), DNS-SD browsing and the purge tick. Completes once
    // the beacons run: browsing that cannot start is reported on the console and leaves the rest running.
    QFuture<void> start(const QString &room, qint64 port);
    // Opens a link to the peer's `ip` and `tcpPort`.
    QFuture<PeerLinkPtr> connect(const DeviceInfo &device);
    // Takes the peer at `ip` off the list at once, after its link broke: it likely quit or lost the network. A record
    // heard after this moment lists it again.
    void forgetLostPeer(const QString &ip);
    // Stops everything without waiting; `devices` and `incomingSocket` change no more.
    void dispose();
    WsServer &server();

    // A fresh list on every store: `devicesChanged` fires each time, even when the contents are the same.
    QList<DeviceInfo> devices() const;
    PeerLinkPtr incomingSocket() const;

Q_SIGNALS:
    void devicesChanged();
    void incomingSocketChanged();

private:
    void _onLinkAccepted(const PeerLinkPtr &link);
    void _onServiceResolved(const ResolvedService &service);
    void _onBrowsingFailed(const QString &error);
    // Stores every record, then publishes once.
    void _mergeList(const QList<DeviceInfo> &list);
    void _merge(const DeviceInfo &record);
    void _refresh();
    void _purge();

    WsClient &_client;
    WsServer &_server;
    DiscoveryServiceUdp &_udp;
    DnsSdBrowser &_browser;
    DeviceInformation &_device;
    Clock _clock;

    QMetaObject::Connection _udpSubscription;
    QMetaObject::Connection _browserSubscription;
    QTimer _purgeTimer;
    // Keyed by `ip`, in insertion order; a replaced record keeps its place.
    DeviceTable _registry;
    QList<DeviceInfo> _devices;
    PeerLinkPtr _incomingSocket;
    // When each peer whose link broke was taken off the list.
    QHash<QString, Timestamp> _lostAt;
    bool _disposed = false;
};

#include "features/discovery_screen/presentation/controller/discovery_controller.h"

#include "common/async.h"
#include "common/console.h"
#include "common/logging.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/dns_sd_browser.h"
#include "wire/utf8_text.h"

using namespace Qt::StringLiterals;

DiscoveryController::DiscoveryController(WsClient &client, WsServer &server, DiscoveryServiceUdp &udp,
    DnsSdBrowser &browser, DeviceInformation &device, Clock clock)
    : _client(client)
    , _server(server)
    , _udp(udp)
    , _browser(browser)
    , _device(device)
    , _clock(std::move(clock))
{
    _purgeTimer.setInterval(purgeIntervalMs);
    QObject::connect(&_purgeTimer, &QTimer::timeout, this, &DiscoveryController::_purge);
    QObject::connect(&_browser, &DnsSdBrowser::browsingFailed, this, &DiscoveryController::_onBrowsingFailed);
}

QFuture<qint64> DiscoveryController::startServer(quint16 preferredPort)
{
    return _server.start(preferredPort).then(this, [this](qint64 port) {
        QObject::connect(&_server, &WsServer::linkAccepted, this, &DiscoveryController::_onLinkAccepted);
        return port;
    });
}

QFuture<void> DiscoveryController::start(const QString &room, qint64 port)
{
    return _udp.start(room, port).then(this, [this] {
        _udpSubscription
            = QObject::connect(&_udp, &DiscoveryServiceUdp::devicesChanged, this, &DiscoveryController::_mergeList);
        _browserSubscription = QObject::connect(
            &_browser, &DnsSdBrowser::serviceResolved, this, &DiscoveryController::_onServiceResolved);
        // Not awaited and not passed on: the screen reacts to incoming links only once `start` completes, and a
        // machine without a DNS-SD daemon must still take links and hear beacons.
        _browser.startBrowsing(serviceType).onFailed(this, [](const std::exception &error) {
            Console::writeLine(u"DNS-SD browsing unavailable, peers are found by their beacons only: "_s
                + QString::fromUtf8(error.what()));
        });
        _purgeTimer.start();
    });
}

QFuture<PeerLinkPtr> DiscoveryController::connect(const DeviceInfo &device)
{
    return _client.connect(device.ip(), device.tcpPort());
}

void DiscoveryController::dispose()
{
    QObject::disconnect(_udpSubscription);
    QObject::disconnect(_browserSubscription);
    _purgeTimer.stop();
    _udp.stop();
    _browser.stopBrowsing();
    // Not awaited: the server may never have started, and nobody is left to hear about it.
    Async::logFailure(_server.stop(), lcLink, QStringLiteral("Stopping the WebSocket server"));
    _disposed = true;
}

WsServer &DiscoveryController::server()
{
    return _server;
}

QList<DeviceInfo> DiscoveryController::devices() const
{
    return _devices;
}

PeerLinkPtr DiscoveryController::incomingSocket() const
{
    return _incomingSocket;
}

void DiscoveryController::_onLinkAccepted(const PeerLinkPtr &link)
{
    Console::writeLine(QStringLiteral("create socket connection"));
    if (_disposed || link == _incomingSocket)
        return;
    _incomingSocket = link;
    Q_EMIT incomingSocketChanged();
}

void DiscoveryController::_onServiceResolved(const ResolvedService &service)
{
    const QFuture<void> merged = _udp.getDeviceType().then(this, [this, service](const QString &type) {
        const auto txtText = [&service](const QString &key) -> std::optional<QString> {
            const auto entry = service.txt.constFind(key);
            if (entry == service.txt.constEnd())
                return std::nullopt;
            // Invalid UTF-8 turns into replacement characters rather than dropping the peer.
            return utf8Text(*entry);
        };
        _merge(DeviceInfo({
            .roomCode = txtText(QStringLiteral("room")).value_or(QStringLiteral("unknown")),
            .ip = service.hostName,
            .name = txtText(QStringLiteral("name")).value_or(_device.localHostName()),
            .tcpPort = service.port,
            .lastSeen = _clock(),
            .deviceType = type,
        }));
    });
    Async::logFailure(merged, lcDnsSd, QStringLiteral("Listing %1").arg(service.hostName));
}

void DiscoveryController::_onBrowsingFailed(const QString &error)
{
    // The user is shown nothing and beacons still find peers; this line says why peers known by DNS-SD are missing.
    qCWarning(lcDnsSd).noquote() << "DNS-SD browsing failed:" << error;
}

void DiscoveryController::_mergeList(const QList<DeviceInfo> &list)
{
    // One publication per list: a list holds every live beacon record and comes once per event-loop turn at most,
    // and a publication per record would copy the registry once for each.
    for (const DeviceInfo &record : list) {
        // The beacon service lists a peer for seconds after its last beacon: only a newer one brings a peer whose
        // link broke back.
        const auto lost = _lostAt.constFind(record.ip());
        if (lost != _lostAt.constEnd() && record.lastSeen().microsecondsSinceEpoch() <= lost->microsecondsSinceEpoch())
            continue;
        _lostAt.remove(record.ip());
        _registry.put(record.ip(), record);
    }
    _refresh();
}

void DiscoveryController::forgetLostPeer(const QString &ip)
{
    _lostAt.insert(ip, _clock());
    _registry.removeIf([&ip](const DeviceInfo &record) { return record.ip() == ip; });
    _refresh();
}

void DiscoveryController::_merge(const DeviceInfo &record)
{
    _mergeList({ record });
}

void DiscoveryController::_refresh()
{
    // Resolutions under way when the controller was disposed land here and change nothing.
    if (_disposed)
        return;
    _devices = _registry.values();
    Q_EMIT devicesChanged();
}

void DiscoveryController::_purge()
{
    const qint64 now = _clock().microsecondsSinceEpoch();
    _registry.removeIf([now](const DeviceInfo &record) {
        return now - record.lastSeen().microsecondsSinceEpoch() > maxAgeMicroseconds;
    });
    _refresh();
}

/*
 * Listens for peers over UDP beacons and DNS-SD at once and emits peerHeard the first time each is
 * heard. Both slots build a HeardPeer and hand it to _add, which alone drops repeats and fills
 * _peers. Nothing arrives before start.
 */
#include "features/command_line/application/peer_scan.h"

#include "common/logging.h"
#include "features/discovery_screen/application/beacon_reader.h"
#include "features/discovery_screen/application/udp_socket_binding.h"
#include "platform/dns_sd_browser.h"
#include "wire/utf8_text.h"

#include <QUdpSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A LAN holds few peers; past this many, more are ignored rather than held without bound.
constexpr qsizetype maxPeers = 1000;

} // namespace

PeerScan::PeerScan(DnsSdBrowser &browser, QString serviceType, quint16 beaconPort, QObject *parent)
    : QObject(parent)
    , _browser(browser)
    , _serviceType(std::move(serviceType))
    , _beaconPort(beaconPort)
{ }

PeerScan::~PeerScan()
{
    // The browser is only borrowed, so browsing has to be ended here.
    _browser.stopBrowsing();
}

void PeerScan::start()
{
    auto socket = std::make_unique<QUdpSocket>();
    // The reuse options let other sockets that set them share this port.
    bindToAnyIPv4(*socket, _beaconPort, { .reuseAddress = true, .reusePort = true });
    connect(socket.get(), &QUdpSocket::readyRead, this, &PeerScan::_readBeacons);
    _socket = std::move(socket);

    // Connected before browsing starts, so an early result is not missed.
    connect(&_browser, &DnsSdBrowser::serviceResolved, this, &PeerScan::_onServiceResolved);
    _browser.startBrowsing(_serviceType).onFailed(this, [](const QException &error) {
        qCInfo(lcDnsSd) << "browsing did not start, listening to beacons only:" << error.what();
    });
}

void PeerScan::_readBeacons()
{
    readBeaconSlice(*_socket, [this](const QHostAddress &sender, const Beacon &beacon) {
        // The address comes from the datagram, the port from the beacon.
        _add({ beacon.name, beacon.room, beacon.type, sender.toString(), beacon.port });
    });
}

void PeerScan::_onServiceResolved(const ResolvedService &service)
{
    // Read as the discovery controller reads it; DNS-SD says nothing of the type.
    const QString name = utf8Text(service.txt.value(u"name"_s, service.hostName.toUtf8()));
    // With only name=Ann from host pc.local, the room becomes pc.local.
    const QString room = utf8Text(service.txt.value(u"room"_s, service.hostName.toUtf8()));
    _add({ name, room, QString(), service.hostName, service.port });
}

void PeerScan::_add(const HeardPeer &peer)
{
    const bool known = std::any_of(
        _peers.cbegin(), _peers.cend(), [&peer](const HeardPeer &other) { return other.isSamePeer(peer); });
    // The 1000th peer is still added; later new ones emit nothing.
    if (known || _peers.size() >= maxPeers)
        return;
    _peers.append(peer);
    Q_EMIT peerHeard(peer);
}

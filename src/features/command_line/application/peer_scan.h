#pragma once

#include "features/command_line/domain/heard_peer.h"

#include <QList>
#include <QObject>

#include <memory>

class DnsSdBrowser;
class QUdpSocket;
struct ResolvedService;

// Hears the peers on the network without announcing this machine: the presence beacons on their well-known port
// (beside any instance listening there) and the DNS-SD browser's answers. Each peer is reported once, when first
// heard.
class PeerScan : public QObject {
    Q_OBJECT
public:
    // Browses for `serviceType`; `beaconPort` is the beacons' port.
    PeerScan(DnsSdBrowser &browser, QString serviceType, quint16 beaconPort, QObject *parent = nullptr);
    ~PeerScan() override;

    // Starts listening. Throws TavrinError when the beacon port cannot be bound; DNS-SD that cannot start (no
    // daemon) only leaves the beacons.
    void start();

    // Every peer heard so far, first heard first.
    const QList<HeardPeer> &peers() const { return _peers; }

Q_SIGNALS:
    void peerHeard(const HeardPeer &peer);

private:
    void _readBeacons();
    void _onServiceResolved(const ResolvedService &service);
    void _add(const HeardPeer &peer);

    DnsSdBrowser &_browser;
    QString _serviceType;
    quint16 _beaconPort;
    std::unique_ptr<QUdpSocket> _socket;
    QList<HeardPeer> _peers;
};

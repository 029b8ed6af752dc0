#pragma once

#include "features/command_line/domain/command_arguments.h"
#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QList>
#include <QObject>

#include <list>
#include <memory>

class DeviceInformation;
class DiscoveryServiceUdp;
class LinkFeed;
class ReceiveWorker;
class WsServer;

// One `tavrin receive`: runs the link server and announces it in beacons exactly as the window does, takes links
// (from the allowed peers only, when any are named) and runs one receive worker per link, which writes files into
// the directory without ever replacing or following an existing name. A link counts as ended once its worker has
// handled everything that arrived on it.
class ReceiveRun : public QObject {
    Q_OBJECT
public:
    // `directory` exists and is writable.
    ReceiveRun(ReceiveCommand command, QString directory, WsServer &server, DiscoveryServiceUdp &udp,
        DeviceInformation &device, QObject *parent = nullptr);
    ~ReceiveRun() override;

    void start();

Q_SIGNALS:
    void listening(qint64 port);
    // Beacons could not start: links still come by address.
    void notAnnounced(const QString &reason);
    void linkAccepted(const QString &address);
    void linkRefused(const QString &address);
    void textReceived(const QString &address, const QString &text);
    void fileReceived(const QString &address, const QString &name, const QString &path);
    void linkEnded(const QString &address, bool broken);
    // Emitted once, with --once after the first link or when the server cannot start.
    void finished(ExitCode code, const QString &problem);

private:
    struct Incoming;

    bool _isAllowed(const QString &address) const;
    void _onLink(const PeerLinkPtr &link);
    void _onLinkCompleted(Incoming &incoming, PeerLink::Completion how);
    void _end(Incoming &incoming);

    ReceiveCommand _command;
    QString _directory;
    WsServer &_server;
    DiscoveryServiceUdp &_udp;
    DeviceInformation &_device;
    QList<DeviceInfo> _heard;
    std::list<Incoming> _incoming;
    bool _tookALink = false;
    bool _finished = false;
};

/*
 * Takes links from peers and runs each through a worker of its own. start() brings up the server
 * first and the beacons second, because the beacons carry the port the server got. An accepted
 * link lives in an Incoming entry: its completion ends the worker's input, the worker's drained
 * signal reports the link's end, and a queued call then removes the entry.
 */
#include "features/command_line/application/receive_run.h"

#include "features/command_line/domain/heard_peer.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/transfer_screen/application/link_feed.h"
#include "features/transfer_screen/application/receive_worker.h"
#include "link/link_release.h"
#include "link/ws_server.h"
#include "platform/device_information.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Entries sit in a std::list, whose elements never move, because signal handlers keep references
// to them. Member order matters: `address` is read through `link` once the parameter has been
// moved into it, and destruction runs in reverse, so the feed goes before the worker and the link
// it was built on.
struct ReceiveRun::Incoming {
    Incoming(PeerLinkPtr peerLink, const QString &directory)
        : link(std::move(peerLink))
        , address(link->peerAddress())
        , worker(directory)
        , feed(*link, worker)
    { }

    PeerLinkPtr link;
    QString address;
    ReceiveWorker worker;
    LinkFeed feed;
    // Empty until _onLinkCompleted() sets it, which happens before _end() can read it.
    std::optional<PeerLink::Completion> completion;
};

ReceiveRun::ReceiveRun(ReceiveCommand command, QString directory, WsServer &server, DiscoveryServiceUdp &udp,
    DeviceInformation &device, QObject *parent)
    : QObject(parent)
    , _command(std::move(command))
    , _directory(std::move(directory))
    , _server(server)
    , _udp(udp)
    , _device(device)
{
    // Each signal replaces the whole list, so _isAllowed() judges by the latest one.
    connect(&_udp, &DiscoveryServiceUdp::devicesChanged, this,
        [this](const QList<DeviceInfo> &devices) { _heard = devices; });
}

ReceiveRun::~ReceiveRun() = default;

void ReceiveRun::start()
{
    // Connected before the server starts, so that an early link is not missed.
    connect(&_server, &WsServer::linkAccepted, this, &ReceiveRun::_onLink);
    _server.start().then(this, [this](QFuture<qint64> started) {
        qint64 port = 0;
        try {
            // result() rethrows a failed start. Without a server no link can come, so the run
            // finishes here, with or without --once.
            port = started.result();
        } catch (const std::exception &error) {
            _finished = true;
            Q_EMIT finished(ExitCode::TransferFailed, u"Cannot take links: %1."_s.arg(QString::fromUtf8(error.what())));
            return;
        }
        Q_EMIT listening(port);
        // The room is this machine's host name, as the window announces it.
        _udp.start(_device.localHostName(), port).onFailed(this, [this](const QException &error) {
            Q_EMIT notAnnounced(QString::fromUtf8(error.what()));
        });
    });
}

// Peers are named by address, or by the name or host name in the beacons heard from that address.
bool ReceiveRun::_isAllowed(const QString &address) const
{
    if (_command.allowedPeers.isEmpty() || _command.allowedPeers.contains(address))
        return true;
    // A name counts only when heard from the link's own address. A peer allowed by name alone is
    // therefore refused until its beacon has been heard, and the same name heard from elsewhere
    // does not help it.
    return std::any_of(_heard.cbegin(), _heard.cend(), [this, &address](const DeviceInfo &device) {
        const HeardPeer peer { device.name(), device.roomCode(), device.deviceType(), device.ip(), device.tcpPort() };
        return device.ip() == address
            && std::any_of(_command.allowedPeers.cbegin(), _command.allowedPeers.cend(),
                [&peer](const QString &wanted) { return peer.answersTo(wanted); });
    });
}

void ReceiveRun::_onLink(const PeerLinkPtr &link)
{
    const QString address = link->peerAddress();
    // With --once, a second link while the first runs would be cut off when we exit: better turned away now.
    const bool busy = _finished || (_command.once && _tookALink);
    if (busy || !_isAllowed(address)) {
        link->refuse(busy ? PeerLink::Refusal::Busy : PeerLink::Refusal::NotAllowed);
        releaseWhenCompleted(link);
        Q_EMIT linkRefused(address);
        return;
    }
    // Set only for links that pass, so with --once a refused peer does not use up the one link.
    _tookALink = true;
    Incoming &incoming = _incoming.emplace_back(link, _directory);
    connect(&incoming.worker, &ReceiveWorker::textReceived, this,
        [this, address](const QString &text) { Q_EMIT textReceived(address, text); });
    connect(&incoming.worker, &ReceiveWorker::fileReceived, this,
        [this, address](const QString &name, const QString &path) { Q_EMIT fileReceived(address, name, path); });
    // The worker is the context object, so this connection and the reference it captures end
    // together with the entry.
    connect(link.get(), &PeerLink::completed, &incoming.worker,
        [this, &incoming](PeerLink::Completion how) { _onLinkCompleted(incoming, how); });
    Q_EMIT linkAccepted(address);
}

void ReceiveRun::_onLinkCompleted(Incoming &incoming, PeerLink::Completion how)
{
    incoming.completion = how;
    // Connected before endInput(), in case a worker with nothing left to handle drains at once.
    connect(&incoming.worker, &ReceiveWorker::drained, this, [this, &incoming] { _end(incoming); });
    incoming.worker.endInput();
}

void ReceiveRun::_end(Incoming &incoming)
{
    const bool broken = incoming.completion != PeerLink::Completion::Normal;
    Q_EMIT linkEnded(incoming.address, broken);
    // Freed from the event loop: this may run inside one of the worker's own signals.
    QMetaObject::invokeMethod(
        this, [this, done = &incoming] { _incoming.remove_if([done](const Incoming &each) { return &each == done; }); },
        Qt::QueuedConnection);
    // The removal above is only queued, so `incoming` can still be read here.
    if (_command.once && !_finished) {
        _finished = true;
        Q_EMIT finished(broken ? ExitCode::TransferFailed : ExitCode::Done,
            broken ? u"The link from %1 broke off."_s.arg(incoming.address) : QString());
    }
}

#pragma once

#include "link/link_io_thread.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <memory>

class LinkSession;
class EventLoopMailbox;
class UpgradeListener;

// Accepts WebSocket links from peers on the port asked for, else on one the system picks, on any request path; every
// other HTTP request gets 400 with an empty body. The network side runs on the link I/O thread (UpgradeListener);
// accepted links are published here, on the UI thread (see common/threads.h).
class WsServer : public QObject {
    Q_OBJECT
public:
    // Connections from peers held at once, as links or while their request head is read, until each is closed; a
    // connection beyond them is closed at once. A user links to a handful of peers at a time; without a cap a flood of
    // peers took every descriptor of the process (1,024 by default), and with them the memory each link may buffer.
    static constexpr int maxPeerConnections = 64;

    explicit WsServer(LinkIoThread io, QObject *parent = nullptr);
    ~WsServer() override;

    // Listens on 0.0.0.0 and yields the port: `preferredPort` when it is free (so peers and firewall rules find this
    // machine where they did before), else one the system assigns; 0 asks for any.
    QFuture<qint64> start(quint16 preferredPort = 0);
    // Stops accepting; completes once the listening socket is closed. Links already published live on. Fails when the
    // server never started.
    QFuture<void> stop();
    // The peer address recorded when this server accepted `link`, or "0.0.0.0" for a link it never accepted.
    QString getIpForSocket(const PeerLink *link) const;

Q_SIGNALS:
    // Each accepted link, delivered from the event loop; a link nobody takes is closed.
    void linkAccepted(PeerLinkPtr link);

private:
    void _onUpgraded(const std::shared_ptr<LinkSession> &session);

    LinkIoThread _io;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    std::shared_ptr<UpgradeListener> _listener;
    QHash<const PeerLink *, QString> _ipBySocket;
};

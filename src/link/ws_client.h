#pragma once

#include "link/link_io_thread.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QString>
#include <QUrl>

// Opens WebSocket links to peers' servers. Holds nothing but the I/O thread its links run on.
class WsClient {
public:
    explicit WsClient(LinkIoThread io);

    // Yields the link once the opening handshake has succeeded; a peer that is gone, refuses or is no WebSocket
    // server fails the future.
    QFuture<PeerLinkPtr> connect(const QString &host, qint64 port);

    // "ws://" host ":" port, with no path: the request goes to "/".
    static QUrl urlFor(const QString &host, qint64 port);

private:
    LinkIoThread _io;
};

#pragma once

#include "link/peer_link.h"

#include <QFuture>
#include <QString>
#include <QUrl>

// Opens WebSocket links to peers' servers. Holds no state.
class WsClient {
public:
    // Yields the link once the opening handshake has succeeded; a peer that is gone, refuses or is no WebSocket
    // server fails the future.
    QFuture<PeerLinkPtr> connect(const QString &host, qint64 port);

    // "ws://" host ":" port, with no path: the request goes to "/".
    static QUrl urlFor(const QString &host, qint64 port);
};

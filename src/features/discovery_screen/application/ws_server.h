#pragma once

#include "features/discovery_screen/application/peer_link.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QWebSocketServer>

class QTcpSocket;

// Accepts WebSocket links from peers on a port the system picks. Every other HTTP request gets 400 with an empty
// body, which QWebSocketServer alone does not do (it drops the connection), so a plain TCP server in front reads
// each request head and hands only opening handshakes on to it.
class WsServer : public QObject {
    Q_OBJECT
public:
    explicit WsServer(QObject *parent = nullptr);

    // Listens on 0.0.0.0 and yields the port the system assigned.
    QFuture<qint64> start();
    // Stops accepting at once; links already published live on. Fails when the server never started.
    QFuture<void> stop();
    // The peer address recorded when this server accepted `link`, or "0.0.0.0" for a link it never accepted.
    QString getIpForSocket(const PeerLink *link) const;

Q_SIGNALS:
    // Each accepted link, delivered from the event loop; a link nobody takes is closed.
    void linkAccepted(PeerLinkPtr link);

private:
    void _onTcpConnection();
    void _onRequestBytes(QTcpSocket *socket);
    void _answerBadRequest(QTcpSocket *socket);
    void _onUpgraded();

    QTcpServer _http;
    QWebSocketServer _upgrader;
    // Connections whose request head has not arrived in full yet.
    QSet<QTcpSocket *> _awaitingHead;
    QHash<const PeerLink *, QString> _ipBySocket;
    bool _started = false;
};

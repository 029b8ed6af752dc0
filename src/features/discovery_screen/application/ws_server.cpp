/*
 * A TCP server takes each connection and peeks at its request head; an opening handshake moves on
 * to the upgrader, which does not listen itself, and other requests are answered with 400. A
 * socket stays in _awaitingHead from its arrival until it is handed over or disconnects, and both
 * the timeout and stop() abort sockets by that set. Upgraded sockets become links whose address is
 * recorded before linkAccepted is emitted.
 */
#include "features/discovery_screen/application/ws_server.h"

#include "common/async.h"
#include "features/discovery_screen/application/upgrade_request.h"
#include "features/discovery_screen/application/web_socket_link.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

const QString unknownAddress = QStringLiteral("0.0.0.0");

// As long as QWebSocketServer gives a handshake, so a silent client cannot hold a connection open for ever.
constexpr int headTimeoutMs = 10000;

} // namespace

WsServer::WsServer(QObject *parent)
    : QObject(parent)
    , _upgrader(QStringLiteral("Tavrin"), QWebSocketServer::NonSecureMode)
{
    connect(&_http, &QTcpServer::newConnection, this, &WsServer::_onTcpConnection);
    connect(&_upgrader, &QWebSocketServer::newConnection, this, &WsServer::_onUpgraded);
}

QFuture<qint64> WsServer::start()
{
    if (!_http.listen(QHostAddress::AnyIPv4, 0))
        return Async::failed<qint64>(QStringLiteral("WebSocket server cannot listen: %1").arg(_http.errorString()));
    _started = true;
    return Async::ready<qint64>(_http.serverPort());
}

QFuture<void> WsServer::stop()
{
    // The flag is set only after a successful listen, so stopping after a failed start fails too.
    if (!_started)
        return Async::failed(QStringLiteral("WebSocket server was never started"));
    _http.close();
    // A copy: aborting removes the socket from the set.
    const QSet<QTcpSocket *> pending = _awaitingHead;
    for (QTcpSocket *socket : pending)
        socket->abort();
    return Async::ready();
}

QString WsServer::getIpForSocket(const PeerLink *link) const
{
    return _ipBySocket.value(link, unknownAddress);
}

void WsServer::_onTcpConnection()
{
    while (QTcpSocket *socket = _http.nextPendingConnection()) {
        _awaitingHead.insert(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onRequestBytes(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _awaitingHead.remove(socket);
            socket->deleteLater();
        });
        auto *headTimer = new QTimer(socket);
        headTimer->setSingleShot(true);
        connect(headTimer, &QTimer::timeout, this, [this, socket] {
            // The timer belongs to the socket and runs on after the handover, so the set tells an
            // upgraded connection, which must live, from one still waiting.
            if (_awaitingHead.contains(socket))
                socket->abort();
        });
        headTimer->start(headTimeoutMs);
    }
}

void WsServer::_onRequestBytes(QTcpSocket *socket)
{
    // Peek, not read: QWebSocketServer reads the handshake from the socket itself.
    const QByteArray received = socket->peek(UpgradeRequest::maxHeadSize + 1);
    if (!UpgradeRequest::isHeadComplete(received)) {
        // The peek asks for one byte above the limit: an unfinished head of exactly maxHeadSize
        // bytes may still grow, one byte more is refused.
        if (received.size() > UpgradeRequest::maxHeadSize)
            _answerBadRequest(socket);
        return;
    }
    if (!UpgradeRequest::isWebSocketUpgrade(received)) {
        _answerBadRequest(socket);
        return;
    }
    _awaitingHead.remove(socket);
    // Left connected, these handlers would check WebSocket frames as HTTP heads and delete a
    // socket that now belongs to the upgrader.
    socket->disconnect(this);
    _upgrader.handleConnection(socket);
}

void WsServer::_answerBadRequest(QTcpSocket *socket)
{
    // Input left unread at the close can make TCP send a reset, which may cost the client the
    // answer.
    socket->readAll();
    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Closes once the answer is written. Until then the socket stays in _awaitingHead, so the head
    // timer also ends a stalled close.
    socket->disconnectFromHost();
}

void WsServer::_onUpgraded()
{
    while (QWebSocket *socket = _upgrader.nextPendingConnection()) {
        WebSocketLink::tuneForThroughput(*socket);
        PeerLinkPtr link = adoptLink(new WebSocketLink(socket));
        _ipBySocket.insert(link.get(), link->peerAddress());
        // Keyed by address: forget the entry with the link, so a later object at the same address is not mistaken
        // for it.
        connect(link.get(), &QObject::destroyed, this, [this, key = link.get()] { _ipBySocket.remove(key); });
        // The captured copy holds the link until the event loop has delivered the signal.
        QMetaObject::invokeMethod(
            this, [this, link] { Q_EMIT linkAccepted(link); }, Qt::QueuedConnection);
    }
}

/*
 * Opens a WebSocket to a peer and reports the outcome through a future. Three handlers share one
 * promise, and the first to run settles it: success passes the socket to a new link, while both
 * failures schedule its deletion.
 */
#include "features/discovery_screen/application/ws_client.h"

#include "common/async.h"
#include "features/discovery_screen/application/web_socket_link.h"

#include <QPromise>
#include <QWebSocket>

#include <memory>

namespace {

void fail(QPromise<PeerLinkPtr> &promise, const QString &message)
{
    promise.setException(TavrinError(message));
    promise.finish();
}

} // namespace

QFuture<PeerLinkPtr> WsClient::connect(const QString &host, qint64 port)
{
    if (port < 0 || port > 65535)
        return Async::failed<PeerLinkPtr>(QStringLiteral("Port %1 is out of range").arg(port));

    auto promise = std::make_shared<QPromise<PeerLinkPtr>>();
    promise->start();
    auto *socket = new QWebSocket;
    WebSocketLink::tuneForThroughput(*socket);
    // Context of the handshake's connections: deleting it drops them all once the outcome is known.
    auto *attempt = new QObject(socket);

    QObject::connect(socket, &QWebSocket::connected, attempt, [socket, attempt, promise] {
        // Dropped before the link is made: a later disconnect would otherwise reach the handler
        // below, which fails a finished promise and deletes a socket the link owns.
        delete attempt;
        promise->addResult(adoptLink(new WebSocketLink(socket)));
        promise->finish();
    });
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), attempt, [socket, attempt, promise] {
            // The socket may still report a disconnect after the error, which would settle the
            // promise a second time.
            delete attempt;
            fail(*promise, socket->errorString());
            // Deferred, as the socket is still emitting the signal that runs this handler.
            socket->deleteLater();
        });
    QObject::connect(socket, &QWebSocket::disconnected, attempt, [socket, attempt, promise] {
        delete attempt;
        fail(*promise, QStringLiteral("Connection closed during the WebSocket handshake"));
        socket->deleteLater();
    });
    socket->open(urlFor(host, port));
    return promise->future();
}

QUrl WsClient::urlFor(const QString &host, qint64 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(static_cast<int>(port));
    return url;
}

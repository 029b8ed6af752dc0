/*
 * Turns the signals of a QWebSocket into those of a PeerLink. Binary messages wait in a queue
 * until a receiver connects and the queue has drained, while text messages and write progress pass
 * straight on. A disconnect that finds messages waiting is kept behind them, so the receiver sees
 * the data before the end.
 */
#include "features/discovery_screen/application/web_socket_link.h"

#include <QMetaMethod>
#include <QWebSocket>

namespace {

QString ipv4Text(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : QStringLiteral("0.0.0.0");
}

} // namespace

WebSocketLink::WebSocketLink(QWebSocket *socket)
    : _socket(socket)
    , _peerAddress(ipv4Text(socket->peerAddress()))
{
    _socket->setParent(this);
    connect(_socket, &QWebSocket::binaryMessageReceived, this, &WebSocketLink::_onBinaryMessage);
    connect(_socket, &QWebSocket::textMessageReceived, this, &PeerLink::textMessageReceived);
    connect(_socket, &QWebSocket::bytesWritten, this, &PeerLink::bytesWritten);
    connect(_socket, &QWebSocket::aboutToClose, this, [this] { _closing = true; });
    connect(_socket, &QWebSocket::disconnected, this, &WebSocketLink::_onDisconnected);
    // The socket may have closed before the handlers above were connected, and its signal will not
    // come again. Queued, so whoever creates the link can attach before it completes.
    if (_socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &WebSocketLink::_onDisconnected, Qt::QueuedConnection);
}

void WebSocketLink::sendBinaryMessage(const QByteArray &message)
{
    _socket->sendBinaryMessage(message);
}

qint64 WebSocketLink::bytesToWrite() const
{
    return _socket->bytesToWrite();
}

void WebSocketLink::close()
{
    if (!isCompleted())
        _socket->close();
}

QString WebSocketLink::peerAddress() const
{
    return _peerAddress;
}

QString WebSocketLink::toString() const
{
    return QStringLiteral("WebSocketLink(%1, %2)").arg(_peerAddress, _socket->requestUrl().toString());
}

void WebSocketLink::tuneForThroughput(QWebSocket &socket)
{
    socket.setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
}

void WebSocketLink::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&PeerLink::binaryMessageReceived) && !_held.isEmpty())
        // Queued, so the receiver finishes setting up before the first message reaches it.
        QMetaObject::invokeMethod(this, &WebSocketLink::_releaseHeld, Qt::QueuedConnection);
}

void WebSocketLink::_onBinaryMessage(const QByteArray &message)
{
    // Waiting messages hold back new ones even after a receiver has connected: if A waits for the
    // queued release, emitting B at once would deliver B before A.
    if (!_held.isEmpty() || !isSignalConnected(QMetaMethod::fromSignal(&PeerLink::binaryMessageReceived))) {
        _held.append(message);
        return;
    }
    Q_EMIT binaryMessageReceived(message);
}

void WebSocketLink::_onDisconnected()
{
    const Completion how = _closing ? Completion::Normal : Completion::Error;
    if (_held.isEmpty())
        finish(how);
    else
        _heldCompletion = how;
}

void WebSocketLink::_releaseHeld()
{
    while (!_held.isEmpty())
        Q_EMIT binaryMessageReceived(_held.takeFirst());
    // Set when the disconnect came while messages were still waiting.
    if (_heldCompletion)
        finish(*_heldCompletion);
}

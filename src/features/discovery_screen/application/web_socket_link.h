#pragma once

#include "features/discovery_screen/application/peer_link.h"

#include <QList>

#include <optional>

class QWebSocket;

// A PeerLink over one open Qt WebSocket, which it owns. Messages that arrive before anyone listens (the link is
// handed over through the event loop, and a peer may speak at once) are held and delivered in order, followed by
// the completion, as soon as a receiver connects to `binaryMessageReceived`.
class WebSocketLink final : public PeerLink {
    Q_OBJECT
public:
    // `socket` must have finished its opening handshake; the link takes it over.
    explicit WebSocketLink(QWebSocket *socket);

    void sendBinaryMessage(const QByteArray &message) override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString peerAddress() const override;
    QString toString() const override;

    // Large enough that every message goes out as one frame; the transfer stream sends 1 MiB blocks.
    static void tuneForThroughput(QWebSocket &socket);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void _onBinaryMessage(const QByteArray &message);
    void _onDisconnected();
    void _releaseHeld();

    QWebSocket *_socket;
    QString _peerAddress;
    // Set once a closing handshake has begun from either side: only then is the end a normal one.
    bool _closing = false;
    QList<QByteArray> _held;
    std::optional<Completion> _heldCompletion;
};

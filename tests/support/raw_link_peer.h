#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// A WebSocket client made of a bare blocking socket, for peers that break the manners of the protocol: it upgrades,
// sends frames it builds itself and otherwise does nothing at all (it reads nothing unless asked, never answers a
// close frame and never ends the connection before it is destroyed). Blocking calls are fine in a test thread: the
// server's side runs on the link I/O thread.
class RawLinkPeer {
public:
    enum class Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8 };

    RawLinkPeer() = default;
    ~RawLinkPeer();
    RawLinkPeer(const RawLinkPeer &) = delete;
    RawLinkPeer &operator=(const RawLinkPeer &) = delete;

    // Connects to `port` on 127.0.0.1.
    bool connectTo(quint16 port);
    // Sends an opening handshake; true when the answer is 101. False also when the server closed the connection.
    bool upgrade();
    bool send(QByteArrayView bytes);
    // The local end's port, which the server sees as the peer's.
    quint16 localPort() const;

    // One client frame (masked, with a zero key, so the payload goes out as it is).
    static QByteArray frame(Opcode opcode, QByteArrayView payload, bool final = true);

private:
    int _socket = -1;
};

// The peers' ports of the connections to `serverPort` on this machine whose server end some descriptor still holds
// (a socket whose descriptor was closed lingers in the kernel without one).
QList<quint16> heldServerEnds(quint16 serverPort);

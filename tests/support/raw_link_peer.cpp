/*
 * Plays the client side of a WebSocket connection by hand over one blocking IPv4 socket.
 * connectTo() must succeed before anything else is called, and upgrade() then turns the stream
 * into a WebSocket. After that, frame() builds bytes and send() writes them exactly as given, so a
 * test can also send broken or partial frames. A separate helper reads the kernel's TCP table to
 * tell which connections a server still holds.
 */
#include "support/raw_link_peer.h"

#include <QFile>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The key can be constant because upgrade() looks at the status line only and doesn't compare the
// accept value.
const QByteArray upgradeHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// How long a blocking read waits before the peer gives up on an answer.
constexpr timeval readTimeout { 5, 0 };

// The kernel's table writes an endpoint as hex address and hex port, so "0100007F:1F90" yields
// 0x1F90, which is 8080.
quint16 portOf(const QByteArray &address)
{
    return quint16(address.sliced(address.indexOf(':') + 1).toUInt(nullptr, 16));
}

} // namespace

RawLinkPeer::~RawLinkPeer()
{
    if (_socket >= 0)
        ::close(_socket);
}

bool RawLinkPeer::connectTo(quint16 port)
{
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, so that no later recv can block a test beyond the timeout; a
    // timed-out read returns -1 and upgrade() reports false.
    if (_socket < 0)
        return false;
    ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &readTimeout, sizeof readTimeout);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(_socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) == 0;
}

bool RawLinkPeer::upgrade()
{
    if (!send(upgradeHead))
        return false;
    QByteArray answer;
    char buffer[1024];
    // The answer may come in several pieces, so reading goes on until the blank line that ends the
    // HTTP head.
    while (!answer.contains("\r\n\r\n")) {
        const ssize_t count = ::recv(_socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        answer.append(buffer, qsizetype(count));
    }
    return answer.startsWith("HTTP/1.1 101 ");
}

bool RawLinkPeer::send(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of killing the
        // test process with SIGPIPE.
        const ssize_t count = ::send(_socket, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        // The kernel may take only part of the bytes; the rest goes out in the next round.
        bytes = bytes.sliced(count);
    }
    return true;
}

quint16 RawLinkPeer::localPort() const
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    ::getsockname(_socket, reinterpret_cast<sockaddr *>(&local), &length);
    return ntohs(local.sin_port);
}

// The length takes the shortest form: 125 bytes fit in the second byte, 126 to 65535 follow the
// marker 126 in two bytes, and more follow 127 in eight. A 300-byte payload gives 0xFE, 0x01, 0x2C
// after the opcode byte.
QByteArray RawLinkPeer::frame(Opcode opcode, QByteArrayView payload, bool final)
{
    constexpr quint8 masked = 0x80;
    QByteArray bytes;
    bytes.append(char((final ? 0x80 : 0x00) | quint8(opcode)));
    if (payload.size() < 126) {
        bytes.append(char(masked | quint8(payload.size())));
    } else if (payload.size() <= 0xffff) {
        bytes.append(char(masked | 126));
        char length[2];
        qToBigEndian(quint16(payload.size()), length);
        bytes.append(length, 2);
    } else {
        bytes.append(char(masked | 127));
        char length[8];
        qToBigEndian(quint64(payload.size()), length);
        bytes.append(length, 8);
    }
    bytes.append(4, '\0');
    bytes.append(payload);
    return bytes;
}

QList<quint16> heldServerEnds(quint16 serverPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<quint16> peers;
    const QList<QByteArray> rows = table.readAll().split('\n');
    // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode
    for (const QByteArray &row : rows.sliced(1)) {
        const QList<QByteArray> fields = row.simplified().split(' ');
        // A remote port of 0 is the listening socket itself, and inode 0 marks a connection that
        // no descriptor holds any longer.
        if (fields.size() < 10 || portOf(fields[1]) != serverPort || portOf(fields[2]) == 0 || fields[9] == "0")
            continue;
        peers.append(portOf(fields[2]));
    }
    return peers;
}

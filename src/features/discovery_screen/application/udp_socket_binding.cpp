/*
 * Makes an IPv4 UDP socket with plain system calls, sets its options, binds it and only then hands
 * the descriptor to the caller's QUdpSocket. A step that fails throws, and the QUdpSocket is first
 * touched in the last step.
 */
#include "features/discovery_screen/application/udp_socket_binding.h"

#include "common/async.h"
#include "common/owned_descriptor.h"

#include <QtEndian>

#include <cerrno>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void failWithSystemError(const char *step, quint16 port)
{
    // Saved first, because building the message below may make calls that overwrite errno.
    const int error = errno;
    throw TavrinError(QStringLiteral("UDP %1 on port %2 failed: %3")
                          .arg(QLatin1StringView(step), QString::number(port), qt_error_string(error)));
}

void setFlag(const OwnedDescriptor &fd, int option, bool enabled, quint16 port)
{
    const int value = enabled ? 1 : 0;
    if (::setsockopt(fd.get(), SOL_SOCKET, option, &value, sizeof value) != 0)
        failWithSystemError("setsockopt", port);
}

} // namespace

void bindToAnyIPv4(QUdpSocket &socket, quint16 port, UdpBindOptions options)
{
    OwnedDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        failWithSystemError("socket", port);
    setFlag(fd, SO_REUSEADDR, options.reuseAddress, port);
    setFlag(fd, SO_REUSEPORT, options.reusePort, port);
    setFlag(fd, SO_BROADCAST, options.broadcast, port);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The kernel reads the port in network order: 50123 (0xC3CB) must lie in memory as C3 CB on
    // any host.
    address.sin_port = qToBigEndian(port);
    address.sin_addr.s_addr = qToBigEndian(quint32(INADDR_ANY));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        failWithSystemError("bind", port);

    if (!socket.setSocketDescriptor(fd.get(), QAbstractSocket::BoundState, QIODevice::ReadWrite))
        throw TavrinError(QStringLiteral("UDP socket on port %1 not adopted: %2").arg(port).arg(socket.errorString()));
    // Given up only after the adoption succeeded: from here the QUdpSocket closes the descriptor,
    // and two owners would close it twice.
    fd.release();
}

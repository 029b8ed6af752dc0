#pragma once

#include <QUdpSocket>

// Socket options that must be set before the bind. Qt's ShareAddress sets SO_REUSEADDR only and offers no way to set
// SO_REUSEPORT, which every socket that shares a beacon port needs so that each one receives its own broadcast copy.
struct UdpBindOptions {
    bool reuseAddress = false;
    bool reusePort = false;
    bool broadcast = false;
};

// Binds `socket` to the IPv4 any-address and `port` (0: the system picks one) with `options`. Throws TavrinError with
// the system's reason when the socket cannot be made or bound.
void bindToAnyIPv4(QUdpSocket &socket, quint16 port, UdpBindOptions options);

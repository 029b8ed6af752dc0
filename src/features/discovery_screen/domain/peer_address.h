#pragma once

#include <QString>

#include <variant>

// Where a peer typed in by the user is reached.
struct PeerAddress {
    QString host;
    quint16 port = 0;

    friend bool operator==(const PeerAddress &, const PeerAddress &) = default;
};

// Reads "host:port" as the user types it: an IPv4 address, a host name or a ".local" name, a colon and a port from 1
// to 65535, with blanks around it ignored. Yields the address, or a sentence for the user saying what is wrong.
std::variant<PeerAddress, QString> parsePeerAddress(const QString &typed);

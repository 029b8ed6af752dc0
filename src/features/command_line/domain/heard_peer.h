#pragma once

#include <QString>

#include <optional>

// A peer heard on the network by its beacon or through DNS-SD, as the command line shows and matches it.
struct HeardPeer {
    QString name; // the name it announces (its model)
    QString hostName; // the room of its beacon (its local host name), or the DNS-SD service's room or host name
    QString type; // empty when the source does not say
    QString address; // where to open a link: the beacon's source address, or the DNS-SD host name
    qint64 port = 0;

    // Peers heard twice (a beacon a second) are the same peer.
    bool isSamePeer(const HeardPeer &other) const
    {
        return address == other.address && hostName == other.hostName && port == other.port;
    }

    // Whether `wanted`, as a user types it, names this peer: its name, its host name (with or without ".local") or
    // its address, letter case aside.
    bool answersTo(const QString &wanted) const;
};

// Where to open a link when the user gave one as host:port.
struct LinkEndpoint {
    QString host;
    quint16 port = 0;

    friend bool operator==(const LinkEndpoint &, const LinkEndpoint &) = default;
};

// "host:port" with a port from 1 to 65535; nothing for anything else, a bare name included.
std::optional<LinkEndpoint> parseLinkEndpoint(const QString &text);

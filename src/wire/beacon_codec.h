#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What a presence beacon says: the sender's room (its host name), the port of its link server, its name and its
// device type. Plain data; the beacon service makes a peer record of it.
struct Beacon {
    QString room;
    qint64 port = 0;
    QString name;
    QString type;

    friend bool operator==(const Beacon &, const Beacon &) = default;
};

// The presence beacon: one compact UTF-8 JSON object {"room","port","name","type"}, members in that order, with
// non-ASCII text as raw UTF-8 rather than \u escapes.
QByteArray encodeBeacon(const QString &room, qint64 port, const QString &name, const QString &type);

// What the payload says, or nothing when the payload is not a beacon: not strict UTF-8, not a JSON object,
// a missing "room", "port", "name" or "type" (checked in that order), a member of the wrong type, or a "port" that
// does not fit a 64-bit integer. A fractional "port" is truncated toward zero; further members are ignored.
// Pure: no I/O, safe on any bytes.
std::optional<Beacon> decodeBeacon(QByteArrayView payload);

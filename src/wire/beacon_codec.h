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

// The longest payload a real beacon can have. Its texts are a host name (at most 255 bytes), a model identifier (a
// short token; 255 bytes allowed) and a device type (at most 14 bytes). A sender that escapes text as \uXXXX writes
// at most six bytes for each byte of it, and the member names, punctuation and a 20-digit port add 59 bytes:
// 59 + 6 * 524 = 3203, so 4 KiB holds any beacon with room to spare (ours are about 100 bytes). Receivers refuse
// longer datagrams before decoding, so that a flood of 64 KiB datagrams costs neither a parse nor a record of 64 KiB.
inline constexpr qsizetype maxBeaconBytes = 4096;

// The presence beacon: one compact UTF-8 JSON object {"room","port","name","type"}, members in that order, with
// non-ASCII text as raw UTF-8 rather than \u escapes.
QByteArray encodeBeacon(const QString &room, qint64 port, const QString &name, const QString &type);

// What the payload says, or nothing when the payload is not a beacon: not strict UTF-8, not a JSON object,
// a missing "room", "port", "name" or "type" (checked in that order), a member of the wrong type, or a "port" that
// does not fit a 64-bit integer. A fractional "port" is truncated toward zero; further members are ignored.
// Pure: no I/O, safe on any bytes.
std::optional<Beacon> decodeBeacon(QByteArrayView payload);

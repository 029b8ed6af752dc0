#pragma once

#include "common/timestamp.h"

#include <QMetaType>
#include <QString>

// One discovered peer: an immutable value. A newer state of a peer is a new record.
class DeviceInfo {
    Q_GADGET
    Q_PROPERTY(QString roomCode READ roomCode CONSTANT)
    Q_PROPERTY(QString ip READ ip CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(qint64 tcpPort READ tcpPort CONSTANT)
    Q_PROPERTY(QString deviceType READ deviceType CONSTANT)

public:
    struct Fields {
        QString roomCode;
        QString ip;
        QString name;
        qint64 tcpPort = 0;
        Timestamp lastSeen;
        QString deviceType;
    };

    // The name a beacon carries when the sender's platform could not say its model: wire data, sent and matched as
    // is, and drawn on screen as "Unknown device".
    inline static const QString unknownModelName = QStringLiteral("Неизвестное устройство");

    DeviceInfo() = default;
    explicit DeviceInfo(Fields fields)
        : _f(std::move(fields))
    { }

    // The record for a peer that opened a link to us without having been discovered.
    static DeviceInfo placeholderForIncomingLink(const QString &remoteAddress, Timestamp now);
    // The record for a peer the user reached by typing its address: named by the host as typed, of unknown type.
    static DeviceInfo forTypedAddress(const QString &host, qint64 port, Timestamp now);

    const QString &roomCode() const { return _f.roomCode; }
    const QString &ip() const { return _f.ip; }
    const QString &name() const { return _f.name; }
    qint64 tcpPort() const { return _f.tcpPort; }
    const Timestamp &lastSeen() const { return _f.lastSeen; }
    const QString &deviceType() const { return _f.deviceType; }

    // "DeviceInfo(roomCode: …, ip: …, name: …, tcpPort: …, lastSeen: …, deviceType: …)", for diagnostics.
    QString toString() const;

    friend bool operator==(const DeviceInfo &a, const DeviceInfo &b)
    {
        return a._f.roomCode == b._f.roomCode && a._f.ip == b._f.ip && a._f.name == b._f.name
            && a._f.tcpPort == b._f.tcpPort && a._f.lastSeen == b._f.lastSeen && a._f.deviceType == b._f.deviceType;
    }

private:
    Fields _f;
};

size_t qHash(const DeviceInfo &info, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(DeviceInfo)

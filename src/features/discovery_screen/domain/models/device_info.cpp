/*
 * Builds DeviceInfo records for peers known only by an address, and gives the type its text form
 * and its hash. Both factories fill room and type with fixed "unknown" texts.
 */
#include "features/discovery_screen/domain/models/device_info.h"

#include <QHash>

namespace {

// Keeps DeviceInfo hashes apart from hashes of other values with the same fields.
constexpr size_t deviceInfoSeed = 0x5d6fe6d1ce1f0ULL;
const QString unknownRoom = QStringLiteral("unknown");
const QString unknownType = QStringLiteral("Неизвестно");

} // namespace

DeviceInfo DeviceInfo::placeholderForIncomingLink(const QString &remoteAddress, Timestamp now)
{
    return DeviceInfo({ .roomCode = unknownRoom,
        .ip = remoteAddress,
        .name = QStringLiteral("Неизвестное"),
        .tcpPort = 0,
        .lastSeen = now,
        .deviceType = unknownType });
}

DeviceInfo DeviceInfo::forTypedAddress(const QString &host, qint64 port, Timestamp now)
{
    return DeviceInfo({ .roomCode = unknownRoom,
        .ip = host,
        .name = host,
        .tcpPort = port,
        .lastSeen = now,
        .deviceType = unknownType });
}

QString DeviceInfo::toString() const
{
    // A single arg() call fills the places in one pass, so a name that contains "%1" is not taken
    // for a placeholder.
    return QStringLiteral("DeviceInfo(roomCode: %1, ip: %2, name: %3, tcpPort: %4, lastSeen: %5, deviceType: %6)")
        .arg(_f.roomCode, _f.ip, _f.name, QString::number(_f.tcpPort), _f.lastSeen.toString(), _f.deviceType);
}

size_t qHash(const DeviceInfo &info, size_t seed) noexcept
{
    // Takes the same six fields as operator==, so equal records hash alike; a field hashed here
    // must also be compared there. One peer seen at two times makes two different keys.
    return qHashMulti(seed ^ deviceInfoSeed, info.roomCode(), info.ip(), info.name(), info.tcpPort(), info.lastSeen(),
        info.deviceType());
}

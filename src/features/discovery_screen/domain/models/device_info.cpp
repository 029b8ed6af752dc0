#include "features/discovery_screen/domain/models/device_info.h"

#include <QHash>

namespace {

// Keeps DeviceInfo hashes apart from hashes of other values with the same fields.
constexpr size_t deviceInfoSeed = 0x5d6fe6d1ce1f0ULL;

} // namespace

DeviceInfo DeviceInfo::placeholderForIncomingLink(const QString &remoteAddress, Timestamp now)
{
    return DeviceInfo({ .roomCode = QStringLiteral("unknown"),
        .ip = remoteAddress,
        .name = QStringLiteral("Неизвестное"),
        .tcpPort = 0,
        .lastSeen = now,
        .deviceType = QStringLiteral("Неизвестно") });
}

QString DeviceInfo::toString() const
{
    return QStringLiteral("DeviceInfo(roomCode: %1, ip: %2, name: %3, tcpPort: %4, lastSeen: %5, deviceType: %6)")
        .arg(_f.roomCode, _f.ip, _f.name, QString::number(_f.tcpPort), _f.lastSeen.toString(), _f.deviceType);
}

size_t qHash(const DeviceInfo &info, size_t seed) noexcept
{
    return qHashMulti(seed ^ deviceInfoSeed, info.roomCode(), info.ip(), info.name(), info.tcpPort(), info.lastSeen(),
        info.deviceType());
}

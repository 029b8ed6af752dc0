/*
 * Stores linked peers as fixed-width rows of text, newest first, and rebuilds device records from
 * them; remembering a peer rewrites the whole list.
 */
#include "features/discovery_screen/application/recent_peers.h"

#include "features/discovery_screen/application/preference_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Rows of name, host (room), address, port and device type.
const QString recentPeersKey = u"recent_peers"_s;
constexpr qsizetype rowWidth = 5;

QStringList rowOf(const DeviceInfo &device)
{
    // The order must match the indexes used in list() and remember(), and the count must equal
    // `rowWidth`.
    return { device.name(), device.roomCode(), device.ip(), QString::number(device.tcpPort()), device.deviceType() };
}

} // namespace

RecentPeers::RecentPeers(PreferenceStore &store)
    : _store(store)
{ }

QList<DeviceInfo> RecentPeers::list(Timestamp now) const
{
    QList<DeviceInfo> peers;
    for (const QStringList &row : PreferenceRows::read(_store, recentPeersKey, rowWidth)) {
        peers.append(DeviceInfo({ .roomCode = row.at(1),
            .ip = row.at(2),
            .name = row.at(0),
            .tcpPort = row.at(3).toLongLong(),
            .lastSeen = now,
            .deviceType = row.at(4) }));
    }
    return peers;
}

void RecentPeers::remember(const DeviceInfo &device)
{
    if (device.tcpPort() <= 0)
        return;
    QList<QStringList> rows = PreferenceRows::read(_store, recentPeersKey, rowWidth);
    // The address is not compared, so a peer that returns under a new one replaces its old row.
    rows.removeIf(
        [&device](const QStringList &row) { return row.at(0) == device.name() && row.at(1) == device.roomCode(); });
    rows.prepend(rowOf(device));
    // With 8 rows stored, a new peer makes 9, and the cut drops the last, the oldest.
    PreferenceRows::write(_store, recentPeersKey, rows.mid(0, capacity));
}

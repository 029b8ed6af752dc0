#pragma once

#include "features/discovery_screen/domain/models/device_info.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Records keyed by text in insertion order: a new key goes to the end, a known key keeps its place when its record
// is replaced, and a removed key that comes back goes to the end again. A store costs O(1): a flood of beacons
// replaces records thousands of times a second.
class DeviceTable {
public:
    void put(const QString &key, const DeviceInfo &record);
    // Removes every record that `expired` picks and returns their keys, in table order. O(records).
    QStringList removeIf(const std::function<bool(const DeviceInfo &)> &expired);
    void clear();

    // A copy in table order; later changes to the table do not reach it.
    QList<DeviceInfo> values() const { return _records; }

private:
    void _reindex();

    QStringList _keys;
    QList<DeviceInfo> _records;
    // Where each key's record sits in `_records`.
    QHash<QString, qsizetype> _positions;
};

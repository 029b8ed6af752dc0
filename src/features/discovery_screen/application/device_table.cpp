/*
 * Holds keys and records in two parallel lists, where one index means one entry, and a hash from
 * key to index that lets a replacement skip the search.
 */
#include "features/discovery_screen/application/device_table.h"

void DeviceTable::put(const QString &key, const DeviceInfo &record)
{
    const auto position = _positions.constFind(key);
    if (position != _positions.constEnd()) {
        _records[*position] = record;
        return;
    }
    // The size is read before the append, so it is the index the new record is about to get.
    _positions.insert(key, _records.size());
    _keys.append(key);
    _records.append(record);
}

QStringList DeviceTable::removeIf(const std::function<bool(const DeviceInfo &)> &expired)
{
    QStringList removed;
    QStringList keptKeys;
    QList<DeviceInfo> keptRecords;
    for (qsizetype i = 0; i < _keys.size(); ++i) {
        if (expired(_records[i])) {
            removed.append(_keys[i]);
        } else {
            keptKeys.append(_keys[i]);
            keptRecords.append(_records[i]);
        }
    }
    if (!removed.isEmpty()) {
        _keys = std::move(keptKeys);
        _records = std::move(keptRecords);
        // Removing A from A, B, C moves B to 0 and C to 1, so the old positions would point at the
        // wrong records.
        _reindex();
    }
    return removed;
}

void DeviceTable::clear()
{
    _keys.clear();
    _records.clear();
    _positions.clear();
}

void DeviceTable::_reindex()
{
    _positions.clear();
    for (qsizetype i = 0; i < _keys.size(); ++i)
        _positions.insert(_keys[i], i);
}

#include "features/discovery_screen/application/device_table.h"

void DeviceTable::put(const QString &key, const DeviceInfo &record)
{
    const qsizetype index = _keys.indexOf(key);
    if (index >= 0) {
        _records[index] = record;
        return;
    }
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
    }
    return removed;
}

void DeviceTable::clear()
{
    _keys.clear();
    _records.clear();
}

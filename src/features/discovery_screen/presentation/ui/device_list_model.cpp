/*
 * Presents a list of peers to Qt views as a flat model with three roles. show() replaces the rows
 * as a whole and announces the difference by position, not by peer: first rows added or removed at
 * the end, then a change of the rows that remain.
 */
#include "features/discovery_screen/presentation/ui/device_list_model.h"

#include "features/discovery_screen/presentation/ui/peer_labels.h"

DeviceListModel::DeviceListModel(Presence presence, QObject *parent)
    : QAbstractListModel(parent)
    , _presence(presence)
{ }

QString DeviceListModel::iconKindForType(const QString &deviceType)
{
    // The texts are compared exactly; a type such as "Неизвестно" falls through to "other".
    if (deviceType == u"ПК")
        return QStringLiteral("desktop");
    if (deviceType == u"Телефон")
        return QStringLiteral("phone");
    if (deviceType == u"Планшет")
        return QStringLiteral("tablet");
    return QStringLiteral("other");
}

void DeviceListModel::show(const QList<DeviceInfo> &devices, const QString &ownIp)
{
    QList<DeviceInfo> rows;
    for (const DeviceInfo &device : devices) {
        if (device.ip() != ownIp)
            rows.append(device);
    }
    const bool wasEmpty = _rows.isEmpty();
    const qsizetype oldCount = _rows.size();
    const qsizetype newCount = rows.size();
    // Views must hear the row range before _rows changes. Going from 3 rows to 5 inserts rows 3
    // and 4; going from 5 to 3 removes rows 3 and 4.
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), int(oldCount), int(newCount - 1));
        _rows = std::move(rows);
        endInsertRows();
    } else if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), int(newCount), int(oldCount - 1));
        _rows = std::move(rows);
        endRemoveRows();
    } else {
        _rows = std::move(rows);
    }
    // The remaining rows may now show other peers, so both examples report rows 0 to 2 as changed.
    // With none kept there is no valid last index to report.
    const qsizetype kept = std::min(oldCount, newCount);
    if (kept > 0)
        Q_EMIT dataChanged(index(0), index(int(kept - 1)));
    // Emitted only when the list goes from empty to filled or back, not on each update.
    if (wasEmpty != _rows.isEmpty())
        Q_EMIT isEmptyChanged();
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only under the invalid root index; an item has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // A stale or foreign index gets an empty value here instead of reaching at() with a row out of
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceInfo &device = _rows.at(index.row());
    switch (role) {
    case NameRole:
        return PeerLabels::title(device);
    case SubtitleRole:
        return _presence == Presence::Heard ? PeerLabels::place(device)
                                            : tr("Offline, last at %1").arg(PeerLabels::place(device));
    case IconKindRole:
        return iconKindForType(device.deviceType());
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return { { NameRole, "name" }, { SubtitleRole, "subtitle" }, { IconKindRole, "iconKind" } };
}

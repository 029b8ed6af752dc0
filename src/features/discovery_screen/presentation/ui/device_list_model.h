#pragma once

#include "features/discovery_screen/domain/models/device_info.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The peers that the discovery screen lists: every record except those of this machine, in the registry's order.
// Roles: "name", PeerLabels::title; "subtitle", PeerLabels::place (host name, ip and tcpPort); "iconKind", one of
// "desktop", "phone", "tablet", "other" by the record's device type. A list of peers not heard now says so in each
// subtitle.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the discovery screen's state")
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, IconKindRole };

    enum class Presence { Heard, Offline };

    explicit DeviceListModel(Presence presence = Presence::Heard, QObject *parent = nullptr);

    static QString iconKindForType(const QString &deviceType);

    // Shows `devices` less the records whose ip is `ownIp`. Rows are updated in place, so the view keeps its
    // scroll position while the list is republished every second.
    void show(const QList<DeviceInfo> &devices, const QString &ownIp);

    const DeviceInfo &device(int row) const { return _rows.at(row); }
    bool isEmpty() const { return _rows.isEmpty(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void isEmptyChanged();

private:
    Presence _presence;
    QList<DeviceInfo> _rows;
};

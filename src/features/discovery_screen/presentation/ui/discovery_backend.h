#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QList>
#include <QObject>

// What the discovery screen needs from discovery: the discovery controller's operations and observable values. The
// application's implementation forwards to the registry's DiscoveryController; screen tests use a fake.
class DiscoveryBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QFuture<qint64> startServer() = 0;
    virtual QFuture<void> start(const QString &room, qint64 port) = 0;
    virtual QFuture<PeerLinkPtr> connect(const DeviceInfo &device) = 0;
    virtual void dispose() = 0;

    virtual QList<DeviceInfo> devices() const = 0;
    virtual PeerLinkPtr incomingSocket() const = 0;
    // The remote address of an accepted link, "0.0.0.0" when none was recorded.
    virtual QString ipForSocket(const PeerLink *link) const = 0;

Q_SIGNALS:
    // Emitted on every store of the list, even an equal one.
    void devicesChanged();
    void incomingSocketChanged();
};

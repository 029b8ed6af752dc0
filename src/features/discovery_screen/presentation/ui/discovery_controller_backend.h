/*
 * Adapts a DiscoveryController to the DiscoveryBackend interface. It keeps a plain reference and
 * does not delete the controller, which must therefore outlive it; the change signals are the ones
 * the base class declares.
 */
#pragma once

#include "features/discovery_screen/presentation/ui/discovery_backend.h"

class DiscoveryController;

// The discovery screen's view of the registry's DiscoveryController.
class DiscoveryControllerBackend : public DiscoveryBackend {
    Q_OBJECT

public:
    explicit DiscoveryControllerBackend(DiscoveryController &controller);

    QFuture<qint64> startServer() override;
    QFuture<void> start(const QString &room, qint64 port) override;
    QFuture<PeerLinkPtr> connect(const DeviceInfo &device) override;
    void dispose() override;
    QList<DeviceInfo> devices() const override;
    PeerLinkPtr incomingSocket() const override;
    QString ipForSocket(const PeerLink *link) const override;

private:
    DiscoveryController &_controller;
};

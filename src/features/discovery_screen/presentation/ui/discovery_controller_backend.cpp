/*
 * Forwards calls to one DiscoveryController and passes its two change signals on as the backend's
 * own. Nothing is cached here: after a signal, devices() or incomingSocket() returns what the
 * controller holds at that moment.
 */
#include "features/discovery_screen/presentation/ui/discovery_controller_backend.h"

#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "link/ws_server.h"

DiscoveryControllerBackend::DiscoveryControllerBackend(DiscoveryController &controller)
    : _controller(controller)
{
    // The QObject:: prefix is needed: this class's own connect(const DeviceInfo &) hides
    // QObject::connect, so a bare connect with these arguments would not compile.
    QObject::connect(&_controller, &DiscoveryController::devicesChanged, this, &DiscoveryBackend::devicesChanged);
    QObject::connect(
        &_controller, &DiscoveryController::incomingSocketChanged, this, &DiscoveryBackend::incomingSocketChanged);
}

QFuture<qint64> DiscoveryControllerBackend::startServer()
{
    return _controller.startServer();
}

QFuture<void> DiscoveryControllerBackend::start(const QString &room, qint64 port)
{
    return _controller.start(room, port);
}

QFuture<PeerLinkPtr> DiscoveryControllerBackend::connect(const DeviceInfo &device)
{
    return _controller.connect(device);
}

void DiscoveryControllerBackend::dispose()
{
    _controller.dispose();
}

QList<DeviceInfo> DiscoveryControllerBackend::devices() const
{
    return _controller.devices();
}

PeerLinkPtr DiscoveryControllerBackend::incomingSocket() const
{
    return _controller.incomingSocket();
}

QString DiscoveryControllerBackend::ipForSocket(const PeerLink *link) const
{
    // The remote address is looked up in the controller's server, not in the controller itself.
    return _controller.server().getIpForSocket(link);
}

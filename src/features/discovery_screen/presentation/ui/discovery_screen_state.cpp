#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"

#include "common/async.h"
#include "common/logging.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/network_info.h"
#include "router/app_router.h"

DiscoveryScreenState::DiscoveryScreenState(DiscoveryController &controller, AppRouter &router, NetworkInfo &network,
    DeviceInformation &device, Clock clock, WaitingFiles *waitingFiles)
    : _controller(controller)
    , _router(router)
    , _network(network)
    , _device(device)
    , _clock(std::move(clock))
    , _waitingFiles(waitingFiles)
{
    connect(&_controller, &DiscoveryController::devicesChanged, this, &DiscoveryScreenState::_refreshList);
    if (_waitingFiles)
        connect(_waitingFiles, &WaitingFiles::countChanged, this, &DiscoveryScreenState::waitingFilesTextChanged);
    _refreshList();
}

DiscoveryScreenState::~DiscoveryScreenState() = default;

void DiscoveryScreenState::setUp()
{
    _boot();
}

void DiscoveryScreenState::tearDown()
{
    _tornDown = true;
    disconnect(&_controller, nullptr, this, nullptr);
    _controller.dispose();
}

QString DiscoveryScreenState::waitingFilesText() const
{
    const qsizetype count = _waitingFiles ? _waitingFiles->count() : 0;
    if (count == 0)
        return QString();
    return count == 1 ? QStringLiteral("1 file waiting: choose a peer")
                      : QStringLiteral("%1 files waiting: choose a peer").arg(count);
}

void DiscoveryScreenState::connectToRow(int row)
{
    if (row >= 0 && row < _devices.rowCount())
        _connect(_devices.device(row));
}

void DiscoveryScreenState::_boot()
{
    _ownIp = _network.wifiIPv4Address().value_or(QStringLiteral("0.0.0.0"));
    _refreshList();
    const QFuture<void> started
        = _controller.startServer()
              .then(this, [this](qint64 port) { return _controller.start(_device.localHostName(), port); })
              .unwrap()
              .then(this, [this] { _registerIncomingLinkReaction(); });
    Async::logFailure(started, lcUdp, QStringLiteral("Starting discovery"));
}

void DiscoveryScreenState::_connect(const DeviceInfo &device)
{
    if (_navigating)
        return;
    const QFuture<void> opened = _controller.connect(device).then(this, [this, device](PeerLinkPtr link) {
        if (_tornDown)
            return;
        // A second tap may have opened another link meanwhile; one transfer page at a time.
        if (_navigating) {
            link->close();
            return;
        }
        _navigate(device, std::move(link));
        // The transfer page now serves this link: the waiting files go the way picked ones do.
        if (_waitingFiles)
            _waitingFiles->sendNow();
    });
    Async::logFailure(opened, lcLink, QStringLiteral("Opening a link to %1").arg(device.ip()));
}

void DiscoveryScreenState::_registerIncomingLinkReaction()
{
    if (_tornDown)
        return;
    connect(
        &_controller, &DiscoveryController::incomingSocketChanged, this, &DiscoveryScreenState::_reactToIncomingLink);
    _reactToIncomingLink();
}

void DiscoveryScreenState::_reactToIncomingLink()
{
    const PeerLinkPtr link = _controller.incomingSocket();
    if (!link || link == _lastIncomingLink.lock())
        return;
    _lastIncomingLink = link;
    // One transfer page at a time: the peer is told to try again later, not that all went well.
    if (_navigating) {
        link->refuse(PeerLink::Refusal::Busy);
        return;
    }
    const QString remoteAddress = _controller.server().getIpForSocket(link.get());
    const QList<DeviceInfo> devices = _controller.devices();
    const auto known = std::find_if(
        devices.cbegin(), devices.cend(), [&](const DeviceInfo &device) { return device.ip() == remoteAddress; });
    _navigate(known != devices.cend() ? *known : DeviceInfo::placeholderForIncomingLink(remoteAddress, _clock()), link);
}

void DiscoveryScreenState::_navigate(const DeviceInfo &device, PeerLinkPtr link)
{
    _navigating = true;
    _router.push(TransferRoute(device, std::move(link))).then(this, [this] { _navigating = false; });
}

void DiscoveryScreenState::_refreshList()
{
    _devices.show(_controller.devices(), _ownIp);
}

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
    , _connectAttempt([this](const DeviceInfo &peer) { return _controller.connect(peer); })
{
    connect(&_connectAttempt, &ConnectAttempt::runningChanged, this, &DiscoveryScreenState::connectingTextChanged);
    connect(&_connectAttempt, &ConnectAttempt::opened, this, &DiscoveryScreenState::_onLinkOpened);
    connect(&_connectAttempt, &ConnectAttempt::failed, this, [this](const QString &sentence) {
        qCWarning(lcLink).noquote() << "Opening a link to" << _connectingTo.ip() << "failed:" << sentence;
        _snacks.show(sentence);
    });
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
    _connectAttempt.cancel();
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

QString DiscoveryScreenState::connectingText() const
{
    if (!_connectAttempt.isRunning())
        return QString();
    return _connectingTo.name().isEmpty() ? QStringLiteral("Connecting…")
                                          : QStringLiteral("Connecting to %1…").arg(_connectingTo.name());
}

void DiscoveryScreenState::cancelConnecting()
{
    _connectAttempt.cancel();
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
    if (_navigating || _connectAttempt.isRunning())
        return;
    _connectingTo = device;
    _connectAttempt.start(device);
}

void DiscoveryScreenState::_onLinkOpened(const PeerLinkPtr &link)
{
    if (_tornDown)
        return;
    // A link from the peer may have opened a transfer page meanwhile; one transfer page at a time.
    if (_navigating) {
        link->close();
        return;
    }
    _navigate(_connectingTo, link);
    // The transfer page now serves this link: the waiting files go the way picked ones do.
    if (_waitingFiles)
        _waitingFiles->sendNow();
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
    const QString remoteAddress = _controller.server().getIpForSocket(link.get());
    // One transfer page at a time: the peer is told to try again later, not that all went well, unless the open page
    // has lost its link to this very peer and goes on over the new one.
    if (_navigating) {
        ScreenState *top = _router.topPage();
        if (!top || !top->adoptIncomingLink(link, remoteAddress))
            link->refuse(PeerLink::Refusal::Busy);
        return;
    }
    const QList<DeviceInfo> devices = _controller.devices();
    const auto known = std::find_if(
        devices.cbegin(), devices.cend(), [&](const DeviceInfo &device) { return device.ip() == remoteAddress; });
    _navigate(known != devices.cend() ? *known : DeviceInfo::placeholderForIncomingLink(remoteAddress, _clock()), link);
}

void DiscoveryScreenState::_navigate(const DeviceInfo &device, PeerLinkPtr link)
{
    _navigating = true;
    // A link that breaks rather than ends most often means the peer quit or left the network: the list says so at
    // once instead of seconds later.
    connect(link.get(), &PeerLink::completed, this, [this, ip = device.ip()](PeerLink::Completion how) {
        if (how == PeerLink::Completion::Error && !_tornDown)
            _controller.forgetLostPeer(ip);
    });
    _router.push(TransferRoute(device, std::move(link))).then(this, [this] { _navigating = false; });
}

void DiscoveryScreenState::_refreshList()
{
    _devices.show(_controller.devices(), _ownIp);
}

/*
 * Runs the discovery screen from boot to teardown: it starts the link server, then discovery, and
 * only then reacts to incoming links. A link reaches a new transfer page by two paths, an attempt
 * the user started or a peer's link that the consent grants, and both end in _navigate. The
 * _navigating flag joins them: while it is set, another link is closed, refused or offered to the
 * open page. Both peer lists are rebuilt together in _refreshList, from the controller's records
 * and the remembered peers.
 */
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"

#include "common/async.h"
#include "common/logging.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/domain/peer_address.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/network_info.h"
#include "router/app_router.h"

DiscoveryScreenState::DiscoveryScreenState(DiscoveryController &controller, AppRouter &router, NetworkInfo &network,
    DeviceInformation &device, PeerSettings &settings, Clock clock, WaitingFiles *waitingFiles,
    DiscoveryScreenWaits waits)
    : _controller(controller)
    , _router(router)
    , _network(network)
    , _device(device)
    , _peerSettings(settings)
    , _clock(std::move(clock))
    , _waitingFiles(waitingFiles)
    , _settings(settings)
    , _consent(settings, waits.consent)
    , _connectAttempt([this](const DeviceInfo &peer) { return _controller.connect(peer); })
{
    _emptyListTimer.setSingleShot(true);
    _emptyListTimer.setInterval(waits.emptyListHelp);
    connect(&_emptyListTimer, &QTimer::timeout, this, [this] { _showEmptyListHelp(true); });
    connect(&_connectAttempt, &ConnectAttempt::runningChanged, this, &DiscoveryScreenState::connectingTextChanged);
    connect(&_connectAttempt, &ConnectAttempt::opened, this, &DiscoveryScreenState::_onLinkOpened);
    connect(&_connectAttempt, &ConnectAttempt::failed, this, &DiscoveryScreenState::_onConnectFailed);
    connect(&_controller, &DiscoveryController::devicesChanged, this, &DiscoveryScreenState::_refreshList);
    connect(&_consent, &LinkConsent::granted, this, &DiscoveryScreenState::_onLinkGranted);
    if (_waitingFiles)
        connect(_waitingFiles, &WaitingFiles::countChanged, this, &DiscoveryScreenState::waitingFilesTextChanged);
    // Fills both lists before setUp runs. The server port is still 0 here, so this call cannot
    // start the empty-list timer.
    _refreshList();
}

DiscoveryScreenState::~DiscoveryScreenState() = default;

void DiscoveryScreenState::setUp()
{
    _boot();
}

void DiscoveryScreenState::tearDown()
{
    // Set first, so that a link which opens or breaks during or after the steps below neither
    // brings up a page nor calls back into the controller.
    _tornDown = true;
    _connectAttempt.cancel();
    // Cut before dispose, so that whatever the controller emits while it shuts down no longer
    // reaches this screen.
    disconnect(&_controller, nullptr, this, nullptr);
    _consent.decline();
    _controller.dispose();
}

QString DiscoveryScreenState::waitingFilesText() const
{
    const qsizetype count = _waitingFiles ? _waitingFiles->count() : 0;
    if (count == 0)
        return QString();
    return count == 1 ? tr("1 file waiting: choose a peer") : tr("%1 files waiting: choose a peer").arg(count);
}

QString DiscoveryScreenState::connectingText() const
{
    if (!_connectAttempt.isRunning())
        return QString();
    return _connectingTo.name().isEmpty() ? tr("Connecting…") : tr("Connecting to %1…").arg(_connectingTo.name());
}

void DiscoveryScreenState::cancelConnecting()
{
    _connectAttempt.cancel();
}

void DiscoveryScreenState::connectToRow(int row)
{
    _connectTo(_devices, row);
}

void DiscoveryScreenState::connectToRecent(int row)
{
    _connectTo(_recentPeers, row);
}

void DiscoveryScreenState::_connectTo(const DeviceListModel &list, int row)
{
    // A row number comes from the view and may be out of range for the list; such a tap is
    // ignored.
    if (row < 0 || row >= list.rowCount())
        return;
    // With no typed address set, _onConnectFailed reports in the snack bar instead of beside the
    // address field.
    _typedAddress.reset();
    _connect(list.device(row));
}

void DiscoveryScreenState::connectToAddress(const QString &typed)
{
    // The parser returns either an address or a sentence saying what is wrong with the text; that
    // sentence is shown as it is and no attempt starts.
    const std::variant<PeerAddress, QString> read = parsePeerAddress(typed);
    if (const QString *error = std::get_if<QString>(&read)) {
        _setAddressError(*error);
        return;
    }
    const PeerAddress address = std::get<PeerAddress>(read);
    _setAddressError(QString());
    _typedAddress = QStringLiteral("%1:%2").arg(address.host).arg(address.port);
    _connect(DeviceInfo::forTypedAddress(address.host, address.port, _clock()));
}

void DiscoveryScreenState::_boot()
{
    // Set before the refresh below, because _refreshList uses it to leave this machine's own
    // records out of the list.
    _ownIp = _network.wifiIPv4Address().value_or(QStringLiteral("0.0.0.0"));
    _refreshList();
    // Asks for the port saved last time, or 0 when none is saved, and saves the port the server
    // reports, so the next start asks for the same one. Passing `this` as context runs the steps
    // in this object's thread. The first step itself returns a future, so unwrap is what makes the
    // last step wait for discovery to have started.
    const QFuture<void> started = _controller.startServer(_peerSettings.serverPort().value_or(0))
                                      .then(this,
                                          [this](qint64 port) {
                                              _serverPort = port;
                                              _peerSettings.setServerPort(quint16(port));
                                              _showOwnAddress(port);
                                              // The help names the server's port: its wait starts once that is known.
                                              _refreshList();
                                              return _controller.start(_device.localHostName(), port);
                                          })
                                      .unwrap()
                                      .then(this, [this] { _registerIncomingLinkReaction(); });
    // A failed step skips those after it and ends up here. If the server itself fails, _serverPort
    // stays 0, so neither the own address nor the empty-list help appears.
    Async::logFailure(started, lcUdp, QStringLiteral("Starting discovery"));
}

void DiscoveryScreenState::_connect(const DeviceInfo &device)
{
    // One attempt at a time, and none while a transfer page is open; a further tap is dropped, not
    // queued.
    if (_navigating || _connectAttempt.isRunning())
        return;
    // Stored before the start, because connectingText, _onLinkOpened and _onConnectFailed all read
    // the peer from here.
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

void DiscoveryScreenState::_onConnectFailed(const QString &sentence)
{
    qCWarning(lcLink).noquote() << "Opening a link to" << _connectingTo.ip() << "failed:" << sentence;
    // A typed address is answered beside the field it was typed in; a tapped peer in the snack bar.
    if (_typedAddress)
        _setAddressError(tr("No peer answered at %1.").arg(*_typedAddress));
    else
        _snacks.show(sentence);
}

void DiscoveryScreenState::_showOwnAddress(qint64 port)
{
    _ownAddress = _network.wifiIPv4Address() ? _ownIp + u':' + QString::number(port) : tr("port %1").arg(port);
    Q_EMIT ownAddressChanged();
}

void DiscoveryScreenState::_setAddressError(const QString &error)
{
    if (error == _addressError)
        return;
    _addressError = error;
    Q_EMIT addressErrorChanged();
}

void DiscoveryScreenState::_registerIncomingLinkReaction()
{
    // The screen may be torn down while discovery is still starting. Connecting now would undo the
    // disconnect made in tearDown.
    if (_tornDown)
        return;
    connect(
        &_controller, &DiscoveryController::incomingSocketChanged, this, &DiscoveryScreenState::_reactToIncomingLink);
    // A link accepted before the connection above was made has already sent its signal, so the
    // current one is looked at once by hand.
    _reactToIncomingLink();
}

void DiscoveryScreenState::_reactToIncomingLink()
{
    const PeerLinkPtr link = _controller.incomingSocket();
    // The weak pointer recognises the last link without keeping it alive. Once that link is gone,
    // lock() gives null, so a new link never passes for the old one.
    if (!link || link == _lastIncomingLink.lock())
        return;
    _lastIncomingLink = link;
    const QString remoteAddress = _controller.server().getIpForSocket(link.get());
    // One transfer page at a time: the peer is told to try again later, not that all went well, unless the open page
    // has lost its link to this very peer and goes on over the new one.
    if (_navigating) {
        ScreenState *top = _router.topPage();
        // When the page adopts the link, it is left open for that page; with no page on top, or
        // one that declines, the peer is told busy.
        if (!top || !top->adoptIncomingLink(link, remoteAddress))
            link->refuse(PeerLink::Refusal::Busy);
        return;
    }
    const QList<DeviceInfo> devices = _controller.devices();
    const auto known = std::find_if(
        devices.cbegin(), devices.cend(), [&](const DeviceInfo &device) { return device.ip() == remoteAddress; });
    const bool heard = known != devices.cend();
    _consent.request(heard ? *known : DeviceInfo::placeholderForIncomingLink(remoteAddress, _clock()), link, heard);
}

void DiscoveryScreenState::_onLinkGranted(const DeviceInfo &device, const PeerLinkPtr &link)
{
    // The user may have opened a transfer page with a tap while being asked.
    if (_navigating) {
        link->refuse(PeerLink::Refusal::Busy);
        return;
    }
    _navigate(device, link);
}

void DiscoveryScreenState::_navigate(const DeviceInfo &device, PeerLinkPtr link)
{
    // Remembered before the refresh, so that a peer not heard now, such as one reached by a typed
    // address, can appear among the recent peers.
    _peerSettings.recentPeers().remember(device);
    _refreshList();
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
    const QList<DeviceInfo> heard = _controller.devices();
    _devices.show(heard, _ownIp);
    QList<DeviceInfo> offline = _peerSettings.recentPeers().list(_clock());
    offline.removeIf([&heard](const DeviceInfo &recent) {
        return std::any_of(heard.cbegin(), heard.cend(), [&recent](const DeviceInfo &live) {
            return live.name() == recent.name() && live.roomCode() == recent.roomCode();
        });
    });
    _recentPeers.show(offline, QString());
    // Tests the filtered list, not `heard`: a record of this machine alone still counts as no
    // peer.
    if (!_devices.isEmpty()) {
        _emptyListTimer.stop();
        _showEmptyListHelp(false);
    } else if (!_emptyListHelpShown && !_emptyListTimer.isActive() && !_tornDown && _serverPort != 0) {
        _emptyListTimer.start();
    }
}

QString DiscoveryScreenState::_emptyListHelpText() const
{
    return tr("Check that the other device is on the same network as this one. Check that the firewall on both "
              "devices lets through UDP port %1, which finds peers, and TCP port %2, on which this app takes links.")
        .arg(DiscoveryServiceUdp::beaconPort)
        .arg(_serverPort);
}

void DiscoveryScreenState::_showEmptyListHelp(bool shown)
{
    if (shown == _emptyListHelpShown)
        return;
    _emptyListHelpShown = shown;
    Q_EMIT emptyListHelpChanged();
}

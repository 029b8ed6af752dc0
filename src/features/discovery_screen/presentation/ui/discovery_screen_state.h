#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/presentation/ui/device_list_model.h"
#include "link/peer_link.h"
#include "router/connect_attempt.h"
#include "router/screen_state.h"
#include "router/snack_queue.h"

#include <QFuture>

#include <memory>

class AppRouter;
class DeviceInformation;
class DiscoveryController;
class NetworkInfo;
class WaitingFiles;

// The discovery screen's logic: starts discovery, lists the peers other than this machine, opens a link on a tap and
// moves to the transfer screen when a link is opened or a peer opens one to us.
class DiscoveryScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")
    Q_PROPERTY(DeviceListModel *devices READ devices CONSTANT)
    // "2 files waiting: choose a peer" while files handed to the program wait; empty otherwise.
    Q_PROPERTY(QString waitingFilesText READ waitingFilesText NOTIFY waitingFilesTextChanged)
    // "Connecting to Desk…" while a tap's link is being opened; empty otherwise.
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY connectingTextChanged)
    // Why a tap's link could not be opened.
    Q_PROPERTY(SnackQueue *snacks READ snacks CONSTANT)

public:
    DiscoveryScreenState(DiscoveryController &controller, AppRouter &router, NetworkInfo &network,
        DeviceInformation &device, Clock clock = systemClock(), WaitingFiles *waitingFiles = nullptr);
    ~DiscoveryScreenState() override;

    // Starts `_boot` without waiting for it.
    void setUp() override;
    // Disposes the controller, which stops discovery and the server.
    void tearDown() override;

    DeviceListModel *devices() { return &_devices; }
    QString waitingFilesText() const;
    QString connectingText() const;
    SnackQueue *snacks() { return &_snacks; }

    // A tap on a row of `devices`.
    Q_INVOKABLE void connectToRow(int row);
    // Gives up opening the tapped peer's link.
    Q_INVOKABLE void cancelConnecting();

Q_SIGNALS:
    void waitingFilesTextChanged();
    void connectingTextChanged();

private:
    void _boot();
    void _connect(const DeviceInfo &device);
    void _onLinkOpened(const PeerLinkPtr &link);
    void _registerIncomingLinkReaction();
    void _reactToIncomingLink();
    void _navigate(const DeviceInfo &device, PeerLinkPtr link);
    void _refreshList();

    DiscoveryController &_controller;
    AppRouter &_router;
    NetworkInfo &_network;
    DeviceInformation &_device;
    Clock _clock;
    // Sent on the next link the user opens.
    WaitingFiles *_waitingFiles;
    QString _ownIp = QStringLiteral("0.0.0.0");
    bool _navigating = false;
    bool _tornDown = false;
    // Each accepted link is acted on once: a page is never reopened for a link already used, and a link that
    // arrives while a transfer page is open is closed rather than left open and unused.
    std::weak_ptr<PeerLink> _lastIncomingLink;
    DeviceListModel _devices;
    SnackQueue _snacks;
    ConnectAttempt _connectAttempt;
    DeviceInfo _connectingTo;
};

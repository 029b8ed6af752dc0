#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/presentation/ui/device_list_model.h"
#include "features/discovery_screen/presentation/ui/link_consent.h"
#include "features/discovery_screen/presentation/ui/peer_settings_state.h"
#include "link/peer_link.h"
#include "router/connect_attempt.h"
#include "router/screen_state.h"
#include "router/snack_queue.h"

#include <QFuture>
#include <QTimer>

#include <memory>
#include <optional>

class AppRouter;
class DeviceInformation;
class DiscoveryController;
class NetworkInfo;
class PeerSettings;
class WaitingFiles;

// How long the discovery screen waits for the user or for peers; tests shorten them.
struct DiscoveryScreenWaits {
    // For an answer to the consent prompt.
    std::chrono::milliseconds consent = LinkConsent::defaultTimeout;
    // With no peer listed, before explaining what to check.
    std::chrono::milliseconds emptyListHelp { 15'000 };
};

// The discovery screen's logic: starts discovery, lists the peers other than this machine, opens a link on a tap and
// moves to the transfer screen when a link is opened or a peer opens one to us and the user lets it in.
class DiscoveryScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")
    Q_PROPERTY(DeviceListModel *devices READ devices CONSTANT)
    // Peers linked with before and not heard now, newest first, at the address they were last reached at.
    Q_PROPERTY(DeviceListModel *recentPeers READ recentPeers CONSTANT)
    Q_PROPERTY(PeerSettingsState *settings READ settings CONSTANT)
    Q_PROPERTY(LinkConsent *consent READ consent CONSTANT)
    // Where peers reach this machine, "192.168.1.5:50123" ("port 50123" without a Wi-Fi address); empty until the
    // link server runs.
    Q_PROPERTY(QString ownAddress READ ownAddress NOTIFY ownAddressChanged)
    // Why the address typed last cannot be used or reached; empty otherwise.
    Q_PROPERTY(QString addressError READ addressError NOTIFY addressErrorChanged)
    // What to check when no peer has been listed for a while (network, firewall ports); empty otherwise.
    Q_PROPERTY(QString emptyListHelp READ emptyListHelp NOTIFY emptyListHelpChanged)
    // "2 files waiting: choose a peer" while files handed to the program wait; empty otherwise.
    Q_PROPERTY(QString waitingFilesText READ waitingFilesText NOTIFY waitingFilesTextChanged)
    // "Connecting to Desk…" while a tap's link is being opened; empty otherwise.
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY connectingTextChanged)
    // Why a tap's link could not be opened.
    Q_PROPERTY(SnackQueue *snacks READ snacks CONSTANT)

public:
    DiscoveryScreenState(DiscoveryController &controller, AppRouter &router, NetworkInfo &network,
        DeviceInformation &device, PeerSettings &settings, Clock clock = systemClock(),
        WaitingFiles *waitingFiles = nullptr, DiscoveryScreenWaits waits = {});
    ~DiscoveryScreenState() override;

    // Starts `_boot` without waiting for it.
    void setUp() override;
    // Disposes the controller, which stops discovery and the server, and turns away a link still waiting for consent.
    void tearDown() override;

    DeviceListModel *devices() { return &_devices; }
    DeviceListModel *recentPeers() { return &_recentPeers; }
    PeerSettingsState *settings() { return &_settings; }
    LinkConsent *consent() { return &_consent; }
    QString waitingFilesText() const;
    QString ownAddress() const { return _ownAddress; }
    QString addressError() const { return _addressError; }
    QString emptyListHelp() const { return _emptyListHelpShown ? _emptyListHelpText() : QString(); }
    QString connectingText() const;
    SnackQueue *snacks() { return &_snacks; }

    // A tap on a row of `devices`.
    Q_INVOKABLE void connectToRow(int row);
    // A tap on a row of `recentPeers`: tries the address it was last reached at.
    Q_INVOKABLE void connectToRecent(int row);
    // Connects to the peer at a typed "host:port" (see parsePeerAddress), whether listed or not.
    Q_INVOKABLE void connectToAddress(const QString &typed);
    // Gives up opening the tapped peer's link.
    Q_INVOKABLE void cancelConnecting();

Q_SIGNALS:
    void waitingFilesTextChanged();
    void ownAddressChanged();
    void addressErrorChanged();
    void emptyListHelpChanged();
    void connectingTextChanged();

private:
    void _boot();
    void _connect(const DeviceInfo &device);
    void _onLinkOpened(const PeerLinkPtr &link);
    void _onConnectFailed(const QString &sentence);
    void _showOwnAddress(qint64 port);
    void _setAddressError(const QString &error);
    QString _emptyListHelpText() const;
    void _showEmptyListHelp(bool shown);
    void _registerIncomingLinkReaction();
    void _reactToIncomingLink();
    void _onLinkGranted(const DeviceInfo &device, const PeerLinkPtr &link);
    void _navigate(const DeviceInfo &device, PeerLinkPtr link);
    void _refreshList();
    void _connectTo(const DeviceListModel &list, int row);

    DiscoveryController &_controller;
    AppRouter &_router;
    NetworkInfo &_network;
    DeviceInformation &_device;
    PeerSettings &_peerSettings;
    Clock _clock;
    // Sent on the next link the user opens.
    WaitingFiles *_waitingFiles;
    QString _ownIp = QStringLiteral("0.0.0.0");
    QString _ownAddress;
    QString _addressError;
    qint64 _serverPort = 0;
    // Runs while the list is empty and the server runs; the help shows once it fires.
    QTimer _emptyListTimer;
    bool _emptyListHelpShown = false;
    bool _navigating = false;
    bool _tornDown = false;
    // Each accepted link is acted on once: a page is never reopened for a link already used, and a link that
    // arrives while a transfer page is open is closed rather than left open and unused.
    std::weak_ptr<PeerLink> _lastIncomingLink;
    DeviceListModel _devices;
    DeviceListModel _recentPeers { DeviceListModel::Presence::Offline };
    PeerSettingsState _settings;
    LinkConsent _consent;
    SnackQueue _snacks;
    ConnectAttempt _connectAttempt;
    DeviceInfo _connectingTo;
    // The "host:port" being tried when the user typed it, so a failure is told beside the field.
    std::optional<QString> _typedAddress;
};

#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "support/async_wait.h"
#include "support/discovery_test_kit.h"
#include "support/recording_page.h"
#include "wire/beacon_codec.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

using namespace DiscoveryTestKit;

namespace {

// The first beacon leaves one tick after discovery starts.
constexpr int beaconWaitMs = 3000;
// A purge tick comes every 5 s of real time; allow one tick and some slack.
constexpr int purgeWaitMs = DiscoveryController::purgeIntervalMs + 2000;

// Another instance's link server on loopback, for taps to connect to.
struct PeerServer {
    PeerServer()
    {
        QObject::connect(
            &server, &WsServer::linkAccepted, &server, [this](const PeerLinkPtr &link) { accepted.append(link); });
        port = server.start().result();
    }

    qsizetype closedLinks() const
    {
        return std::count_if(
            accepted.cbegin(), accepted.cend(), [](const PeerLinkPtr &link) { return link->isCompleted(); });
    }

    LinkIoThread io;
    WsServer server { io };
    qint64 port = 0;
    QList<PeerLinkPtr> accepted;
};

// A router whose discovery page is a DiscoveryScreenState over a real discovery controller, and whose transfer pages
// only record. The test hears the beacons the page's discovery sends.
struct Fixture {
    explicit Fixture(DiscoveryScreenWaits waits = {})
        : router({ .discovery =
                       [this, waits](AppRouter &r) {
                           auto page = std::make_unique<DiscoveryScreenState>(rig.controller, r, rig.network,
                               rig.device, rig.settings, rig.clock.clock(), nullptr, waits);
                           _discovery = page.get();
                           return page;
                       },
            .transfer = recordingPageBuilders().transfer })
    { }

    // The discovery page, also once a transfer page lies above it; the router makes it on start.
    DiscoveryScreenState &screen() { return *_discovery; }
    const TransferRouteArgs &transferArgs() { return static_cast<RecordingPage *>(router.topPage())->args; }
    QStringList listedIps()
    {
        QStringList ips;
        DeviceListModel &model = *screen().devices();
        for (int row = 0; row < model.rowCount(); ++row)
            ips << model.device(row).ip();
        return ips;
    }
    // Incoming links open their page at once, as with asking turned off.
    void letEveryoneIn() { rig.settings.setAskBeforeConnecting(false); }
    LinkConsent &consent() { return *screen().consent(); }
    // The beacon service's list, as the controller merges it.
    void publish(const QList<DeviceInfo> &records) { Q_EMIT rig.udp.devicesChanged(records); }

    // Starts the screen and waits until its boot has started discovery.
    void boot()
    {
        router.start();
        QTRY_VERIFY(!rig.browser.startedTypes.isEmpty());
    }

    // The first beacon that this instance sent once discovery ran.
    const std::optional<Beacon> &firstBeacon()
    {
        if (!_firstBeacon && QTest::qWaitFor([this] { return beacons->hasPendingDatagrams(); }, beaconWaitMs))
            _firstBeacon = decodeBeacon(beacons->receiveDatagram().data());
        return _firstBeacon;
    }

    // Opens a link to the port this instance announces, as a peer would; yields the peer's end.
    QFuture<PeerLinkPtr> linkFromPeer()
    {
        const std::optional<Beacon> &beacon = firstBeacon();
        return WsClient(rig.io).connect(QStringLiteral("127.0.0.1"), beacon ? beacon->port : 0);
    }

    ControllerRig<> rig;
    std::unique_ptr<QUdpSocket> beacons = BeaconTestKit::sharedListener(rig.ports.destination);
    AppRouter router;

private:
    std::optional<Beacon> _firstBeacon;
    DiscoveryScreenState *_discovery = nullptr;
};

// A TCP port that nothing listens on.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool opened(const QFuture<PeerLinkPtr> &link)
{
    return waitForFuture(link) && !futureFailed(link);
}

enum class Answer { Accept, Decline, None };

// The peer's end of a link that the screen asks the user about.
PeerLinkPtr askedLinkFromPeer(Fixture &f)
{
    const QFuture<PeerLinkPtr> link = f.linkFromPeer();
    if (!opened(link))
        return nullptr;
    if (!QTest::qWaitFor([&f] { return f.consent().isAsking(); }))
        return nullptr;
    return link.result();
}

} // namespace

class DiscoveryScreenStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bootAnnouncesTheServersPortWithTheHostNameAsRoom()
    {
        Fixture f;
        f.boot();
        const std::optional<Beacon> &beacon = f.firstBeacon();
        QVERIFY(beacon);
        QCOMPARE(beacon->room, QStringLiteral("test-host"));
        QVERIFY(opened(f.linkFromPeer()));
        QTRY_VERIFY(f.rig.controller.incomingSocket());
    }

    void ownRecordIsHiddenOnlyOnceTheAddressIsKnown()
    {
        Fixture f;
        f.rig.network.address = QStringLiteral("192.168.1.5");
        // Discovery already runs when the page is made, so records are there before its boot learns the address.
        const QFuture<void> started = f.rig.controller.start(QStringLiteral("room"), 1);
        QVERIFY(waitForFuture(started) && !futureFailed(started));
        f.publish({ peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("Me")),
            peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        DiscoveryScreenState screen(f.rig.controller, f.router, f.rig.network, f.rig.device, f.rig.settings);
        // Until boot has learnt the address, the comparison is with 0.0.0.0.
        QCOMPARE(screen.devices()->rowCount(), 2);
        screen.setUp();
        QCOMPARE(screen.devices()->rowCount(), 1);
        QCOMPARE(screen.devices()->device(0).ip(), QStringLiteral("192.168.1.20"));
    }

    void onlyOwnRecordsLeaveTheListEmpty()
    {
        Fixture f;
        f.rig.network.address = QStringLiteral("192.168.1.5");
        f.boot();
        QSignalSpy emptiness(f.screen().devices(), &DeviceListModel::isEmptyChanged);
        QVERIFY(f.screen().devices()->isEmpty());
        f.publish({ peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("Me")) });
        QVERIFY(f.screen().devices()->isEmpty());
        f.publish({ peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("Me")),
            peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        QVERIFY(!f.screen().devices()->isEmpty());
        QCOMPARE(emptiness.size(), 1);
    }

    void withoutWifiNothingIsHidden()
    {
        Fixture f;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("Me")) });
        QCOMPARE(f.listedIps(), QStringList { QStringLiteral("192.168.1.5") });
    }

    void rowsShowNameHostAddressAndTypeIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("deviceType");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("iconKind");
        const QString desk = QStringLiteral("Desk");
        QTest::newRow("desktop") << desk << QStringLiteral("ПК") << desk << QStringLiteral("desktop");
        QTest::newRow("phone") << desk << QStringLiteral("Телефон") << desk << QStringLiteral("phone");
        QTest::newRow("tablet") << desk << QStringLiteral("Планшет") << desk << QStringLiteral("tablet");
        QTest::newRow("unknown type") << desk << QStringLiteral("Неизвестно") << desk << QStringLiteral("other");
        QTest::newRow("anything else") << desk << QStringLiteral("Watch") << desk << QStringLiteral("other");
        QTest::newRow("model unknown to its platform") << DeviceInfo::unknownModelName << QStringLiteral("ПК")
                                                       << QStringLiteral("Unknown device") << QStringLiteral("desktop");
    }

    void rowsShowNameHostAddressAndTypeIcon()
    {
        QFETCH(QString, name);
        QFETCH(QString, deviceType);
        QFETCH(QString, title);
        QFETCH(QString, iconKind);
        Fixture f;
        f.boot();
        const DeviceInfo peer = peerRecord(QStringLiteral("192.168.1.20"), name, 50123, deviceType);
        f.publish({ peer });
        const QModelIndex row = f.screen().devices()->index(0);
        QCOMPARE(row.data(DeviceListModel::NameRole).toString(), title);
        QCOMPARE(row.data(DeviceListModel::SubtitleRole).toString(), QStringLiteral("room · 192.168.1.20:50123"));
        QCOMPARE(row.data(DeviceListModel::IconKindRole).toString(), iconKind);
        // Only the drawing changes: the record the row stands for keeps what the peer sent.
        QCOMPARE(f.screen().devices()->device(0), peer);
    }

    void republishingUpdatesRowsInPlace()
    {
        Fixture f;
        f.boot();
        // The first record has been silent too long: the controller's next purge drops it.
        const QList<DeviceInfo> two { f.rig.beaconRecord(
                                          QStringLiteral("192.168.1.20"), QStringLiteral("r"), 8'000'000),
            f.rig.beaconRecord(QStringLiteral("192.168.1.21"), QStringLiteral("r")) };
        f.publish(two);
        QSignalSpy reset(f.screen().devices(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(f.screen().devices(), &QAbstractItemModel::rowsRemoved);
        f.publish(two);
        QCOMPARE(f.listedIps(), QStringList({ QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21") }));
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, purgeWaitMs);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(f.listedIps(), QStringList { QStringLiteral("192.168.1.21") });
    }

    void tapConnectsAndPushesTheTransferPageWithThatPeerAndLink()
    {
        Fixture f;
        PeerServer peer;
        f.boot();
        const DeviceInfo desk = peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), peer.port);
        f.publish({ desk });
        f.screen().connectToRow(0);
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().deviceInfo, desk);
        QTRY_COMPARE(peer.accepted.size(), 1);
        QVERIFY(!f.transferArgs().socket->isCompleted());
    }

    void tapWhileATransferPageIsOpenDoesNothingUntilItIsPopped()
    {
        Fixture f;
        PeerServer peer;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), peer.port) });
        auto &screen = f.screen();
        screen.connectToRow(0);
        QTRY_COMPARE(f.router.depth(), 2);
        QTRY_COMPARE(peer.accepted.size(), 1);

        screen.connectToRow(0);
        // Nothing to wait for: a link that is never opened sends no signal.
        QTest::qWait(200);
        QCOMPARE(peer.accepted.size(), 1);

        f.router.pop();
        QTest::qWait(0);
        screen.connectToRow(0);
        QTRY_COMPARE(peer.accepted.size(), 2);
        QTRY_COMPARE(f.router.depth(), 2);
    }

    void aDoubleTapOpensOneLink()
    {
        Fixture f;
        PeerServer peer;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), peer.port) });
        f.screen().connectToRow(0);
        f.screen().connectToRow(0);
        QTRY_COMPARE(f.router.depth(), 2);
        QTRY_COMPARE(peer.accepted.size(), 1);
        QVERIFY(!f.transferArgs().socket->isCompleted());
    }

    // A tap shows that the link is being opened, and says why when it cannot be; the user may give up waiting.
    void aTapOnAPeerThatDoesNotAnswerSaysSo()
    {
        Fixture f;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), closedLoopbackPort()) });
        DiscoveryScreenState &screen = f.screen();

        screen.connectToRow(0);

        QCOMPARE(screen.connectingText(), QStringLiteral("Connecting to Desk…"));
        QTRY_COMPARE(screen.snacks()->text(), QStringLiteral("Desk is gone: its app is not taking links."));
        QCOMPARE(screen.connectingText(), QString());
        QCOMPARE(f.router.depth(), 1);

        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), silent.serverPort()) });
        screen.snacks()->dismiss();
        screen.connectToRow(0);
        QVERIFY(!screen.connectingText().isEmpty());
        screen.cancelConnecting();
        QCOMPARE(screen.connectingText(), QString());
        QCOMPARE(screen.snacks()->text(), QString());
        QCOMPARE(f.router.depth(), 1);
    }

    void incomingLinkFromAKnownPeerOpensItsTransferPage()
    {
        Fixture f;
        f.letEveryoneIn();
        f.boot();
        const DeviceInfo desk = peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"));
        f.publish({ peerRecord(QStringLiteral("192.168.1.9"), QStringLiteral("Other")), desk });
        QVERIFY(opened(f.linkFromPeer()));
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().deviceInfo, desk);
        QCOMPARE(f.transferArgs().socket, f.rig.controller.incomingSocket());
    }

    void incomingLinkFromAnUnknownAddressGetsThePlaceholderRecord()
    {
        Fixture f;
        f.letEveryoneIn();
        f.boot();
        QVERIFY(opened(f.linkFromPeer()));
        QTRY_COMPARE(f.router.depth(), 2);
        const DeviceInfo &peer = f.transferArgs().deviceInfo;
        QCOMPARE(peer.name(), QStringLiteral("Неизвестное"));
        QCOMPARE(peer.ip(), QStringLiteral("127.0.0.1"));
        QCOMPARE(peer.tcpPort(), qint64(0));
        QCOMPARE(peer.roomCode(), QStringLiteral("unknown"));
        QCOMPARE(peer.deviceType(), QStringLiteral("Неизвестно"));
        QCOMPARE(peer.lastSeen(), f.rig.clock.now());
    }

    void linkAcceptedBeforeBootEndsIsActedOnWhenTheReactionRegisters()
    {
        Fixture f;
        f.letEveryoneIn();
        // The server already runs and has published a link when the page's boot starts.
        const QFuture<qint64> port = f.rig.controller.startServer();
        QVERIFY(waitForFuture(port));
        QVERIFY(opened(WsClient(f.rig.io).connect(QStringLiteral("127.0.0.1"), port.result())));
        QTRY_VERIFY(f.rig.controller.incomingSocket());
        f.boot();
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().socket, f.rig.controller.incomingSocket());
    }

    // The peer is told the app is busy (try again later), not that its link ended normally.
    void linkAcceptedWhileATransferPageIsOpenIsTurnedAwayBusyAndNeverOpened()
    {
        Fixture f;
        f.letEveryoneIn();
        f.boot();
        const QFuture<PeerLinkPtr> first = f.linkFromPeer();
        QVERIFY(opened(first));
        QTRY_COMPARE(f.router.depth(), 2);

        const QFuture<PeerLinkPtr> second = f.linkFromPeer();
        QVERIFY(opened(second));
        // The refusal may end the link while its opening is still being waited for.
        QTRY_VERIFY(second.result()->isCompleted());
        QCOMPARE(second.result()->completion(), std::optional(PeerLink::Completion::Busy));
        QVERIFY(!first.result()->isCompleted());
        QCOMPARE(f.router.depth(), 2);

        // Neither a new list nor the page closing reopens a page for a link already acted on.
        f.router.pop();
        QTest::qWait(0);
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk")) });
        QTest::qWait(0);
        QCOMPARE(f.router.depth(), 1);

        QVERIFY(opened(f.linkFromPeer()));
        QTRY_COMPARE(f.router.depth(), 2);
    }

    // Nothing reads the link while the user is asked: what the peer sent meanwhile reaches the page only after Accept.
    void anIncomingLinkWaitsForTheUsersAnswer_data()
    {
        QTest::addColumn<bool>("heard");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("opens");
        const QString desk = QStringLiteral("Desk (room, 127.0.0.1) wants to connect");
        QTest::newRow("accepted") << true << Answer::Accept << desk << true;
        QTest::newRow("never heard, accepted")
            << false << Answer::Accept << QStringLiteral("An unknown peer at 127.0.0.1 wants to connect") << true;
        QTest::newRow("declined") << true << Answer::Decline << desk << false;
        QTest::newRow("unanswered") << true << Answer::None << desk << false;
    }

    void anIncomingLinkWaitsForTheUsersAnswer()
    {
        QFETCH(bool, heard);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        QFETCH(bool, opens);
        // The time-out shortened, so the unanswered case ends soon; an answer comes long before it.
        Fixture f({ .consent = answer == Answer::None ? std::chrono::milliseconds(100) : LinkConsent::defaultTimeout });
        f.boot();
        if (heard)
            f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk")) });
        const PeerLinkPtr peer = askedLinkFromPeer(f);
        QVERIFY(peer);
        QSignalSpy peerEnded(peer.get(), &PeerLink::completed);
        peer->sendBinaryMessage("sent before the answer");
        QCOMPARE(f.consent().question(), question);
        QCOMPARE(f.consent().canAlwaysAccept(), heard);
        QCOMPARE(f.router.depth(), 1);

        if (answer == Answer::Accept)
            f.consent().accept();
        else if (answer == Answer::Decline)
            f.consent().decline();

        if (opens) {
            QTRY_COMPARE(f.router.depth(), 2);
            QSignalSpy received(f.transferArgs().socket.get(), &PeerLink::binaryMessageReceived);
            QTRY_COMPARE(received.size(), 1);
            QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("sent before the answer"));
            QVERIFY(peerEnded.isEmpty());
        } else {
            QTRY_COMPARE(peerEnded.size(), 1);
            QCOMPARE(peerEnded.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Refused);
            QCOMPARE(f.router.depth(), 1);
        }
        QVERIFY(!f.consent().isAsking());
    }

    void anAlwaysAcceptedPeerSkipsThePromptUntilForgotten()
    {
        Fixture f;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk")) });
        QVERIFY(askedLinkFromPeer(f));
        f.consent().acceptAlways();
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.screen().settings()->alwaysAccepted(), QStringList { QStringLiteral("Desk (room)") });

        f.router.pop();
        QVERIFY(opened(f.linkFromPeer()));
        QTRY_COMPARE(f.router.depth(), 2);
        QVERIFY(!f.consent().isAsking());

        f.router.pop();
        f.screen().settings()->forget(0);
        QVERIFY(askedLinkFromPeer(f));
        QCOMPARE(f.router.depth(), 1);
    }

    // One question at a time, and a page opened by a tap meanwhile keeps its place.
    void aLinkArrivingWhileAskingIsTurnedAwayBusy()
    {
        Fixture f;
        f.boot();
        const PeerLinkPtr first = askedLinkFromPeer(f);
        QVERIFY(first);
        const QFuture<PeerLinkPtr> second = f.linkFromPeer();
        QVERIFY(opened(second));
        // The refusal may end the link while its opening is still being waited for.
        QTRY_VERIFY(second.result()->isCompleted());
        QCOMPARE(second.result()->completion(), std::optional(PeerLink::Completion::Busy));
        QVERIFY(f.consent().isAsking());
        QVERIFY(!first->isCompleted());
    }

    void aTypedAddressConnects_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4 address") << QStringLiteral("127.0.0.1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void aTypedAddressConnects()
    {
        QFETCH(QString, host);
        Fixture f;
        PeerServer peer;
        f.boot();
        f.screen().connectToAddress(QStringLiteral(" %1:%2 ").arg(host).arg(peer.port));
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().deviceInfo.ip(), host);
        QCOMPARE(f.transferArgs().deviceInfo.tcpPort(), peer.port);
        QTRY_COMPARE(peer.accepted.size(), 1);
        QCOMPARE(f.screen().addressError(), QString());
    }

    void aBadOrSilentAddressSaysWhy_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("no port") << QStringLiteral("192.168.1.20")
                                 << QStringLiteral("Type the address and the port, as in 192.168.1.20:50123.");
        QTest::newRow("nobody listening")
            << QStringLiteral("127.0.0.1:%1") << QStringLiteral("No peer answered at 127.0.0.1:%1.");
    }

    void aBadOrSilentAddressSaysWhy()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        const quint16 silentPort = freeTcpPort();
        Fixture f;
        f.boot();
        f.screen().connectToAddress(typed.arg(silentPort));
        QTRY_COMPARE(f.screen().addressError(), error.arg(silentPort));
        QCOMPARE(f.router.depth(), 1);
    }

    // The port of the last run is tried first, so the address stays the same; beacons carry whichever port it got.
    void theServerTriesTheLastPortFirst_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("free: the same port again") << false;
        QTest::newRow("taken: any other port") << true;
    }

    void theServerTriesTheLastPortFirst()
    {
        QFETCH(bool, taken);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4));
        const quint16 lastPort = holder.serverPort();
        if (!taken)
            holder.close();
        Fixture f;
        f.rig.settings.setServerPort(lastPort);
        f.boot();
        QVERIFY(f.firstBeacon());
        const qint64 announced = f.firstBeacon()->port;
        QCOMPARE(announced == lastPort, !taken);
        QVERIFY(announced > 0);
        QCOMPARE(f.rig.settings.serverPort(), std::optional(quint16(announced)));
        QCOMPARE(f.screen().ownAddress(), QStringLiteral("port %1").arg(announced));
    }

    // The help comes only after a quiet spell, goes when a peer is heard and comes back once the list is empty again.
    void aQuietEmptyListExplainsWhatToCheck()
    {
        Fixture f({ .emptyListHelp = std::chrono::milliseconds(100) });
        f.boot();
        QSignalSpy helpChanged(&f.screen(), &DiscoveryScreenState::emptyListHelpChanged);
        QVERIFY(f.firstBeacon());
        QTRY_VERIFY(!f.screen().emptyListHelp().isEmpty());
        const QString help = f.screen().emptyListHelp();
        QVERIFY2(help.contains(QStringLiteral("same network")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("UDP port 12345")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("TCP port %1").arg(f.firstBeacon()->port)), qPrintable(help));

        // Heard once and never again: the controller's next purge drops it.
        f.publish({ f.rig.beaconRecord(QStringLiteral("192.168.1.20"), QStringLiteral("r"), 8'000'000) });
        QCOMPARE(f.screen().emptyListHelp(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(f.screen().emptyListHelp(), help, purgeWaitMs);
        QCOMPARE(helpChanged.size(), 3);
    }

    // A peer linked with before is listed under Recent after a restart while it is not heard, and a tap tries the
    // address it was last reached at.
    void recentPeersOutliveARestart()
    {
        PeerServer peer;
        const DeviceInfo desk = peerRecord(QStringLiteral("127.0.0.1"), QStringLiteral("Desk"), peer.port);
        QVariantMap kept;
        {
            Fixture f;
            f.boot();
            f.publish({ desk });
            QCOMPARE(f.screen().recentPeers()->rowCount(), 0);
            f.screen().connectToRow(0);
            QTRY_COMPARE(f.router.depth(), 2);
            kept = f.rig.preferences.values;
        }
        Fixture f;
        f.rig.preferences.values = kept;
        f.boot();
        const DeviceListModel &recent = *f.screen().recentPeers();
        QCOMPARE(recent.rowCount(), 1);
        QCOMPARE(recent.index(0).data(DeviceListModel::NameRole).toString(), QStringLiteral("Desk"));
        QCOMPARE(recent.index(0).data(DeviceListModel::SubtitleRole).toString(),
            QStringLiteral("Offline, last at room · 127.0.0.1:%1").arg(peer.port));

        f.screen().connectToRecent(0);
        QTRY_COMPARE(f.router.depth(), 2);
        QTRY_COMPARE(peer.accepted.size(), 2);
        QCOMPARE(f.transferArgs().deviceInfo.ip(), desk.ip());
        QCOMPARE(f.transferArgs().deviceInfo.tcpPort(), desk.tcpPort());

        // Heard again, it is listed with the live peers only.
        f.publish({ desk });
        QCOMPARE(recent.rowCount(), 0);
    }

    void tearDownDisposesTheController()
    {
        Fixture f;
        f.boot();
        QVERIFY(f.firstBeacon());
        f.router.clear();
        QCOMPARE(f.rig.browser.stops, 1);
        const QFuture<PeerLinkPtr> refused = f.linkFromPeer();
        QVERIFY(waitForFuture(refused));
        QVERIFY(futureFailed(refused));
    }
};

QTEST_GUILESS_MAIN(DiscoveryScreenStateTest)
#include "test_discovery_screen_state.moc"

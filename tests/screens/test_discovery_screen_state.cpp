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
    Fixture()
        : router({ .discovery =
                       [this](AppRouter &r) {
                           return std::make_unique<DiscoveryScreenState>(
                               rig.controller, r, rig.network, rig.device, rig.clock.clock());
                       },
            .transfer = recordingPageBuilders().transfer })
    { }

    DiscoveryScreenState &screen() { return *static_cast<DiscoveryScreenState *>(router.topPage()); }
    const TransferRouteArgs &transferArgs() { return static_cast<RecordingPage *>(router.topPage())->args; }
    QStringList listedIps()
    {
        QStringList ips;
        DeviceListModel &model = *screen().devices();
        for (int row = 0; row < model.rowCount(); ++row)
            ips << model.device(row).ip();
        return ips;
    }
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
};

bool opened(const QFuture<PeerLinkPtr> &link)
{
    return waitForFuture(link) && !futureFailed(link);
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
        DiscoveryScreenState screen(f.rig.controller, f.router, f.rig.network, f.rig.device);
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

    void rowsShowNameAddressAndTypeIcon_data()
    {
        QTest::addColumn<QString>("deviceType");
        QTest::addColumn<QString>("iconKind");
        QTest::newRow("desktop") << QStringLiteral("ПК") << QStringLiteral("desktop");
        QTest::newRow("phone") << QStringLiteral("Телефон") << QStringLiteral("phone");
        QTest::newRow("tablet") << QStringLiteral("Планшет") << QStringLiteral("tablet");
        QTest::newRow("unknown") << QStringLiteral("Неизвестно") << QStringLiteral("other");
        QTest::newRow("anything else") << QStringLiteral("Watch") << QStringLiteral("other");
    }

    void rowsShowNameAddressAndTypeIcon()
    {
        QFETCH(QString, deviceType);
        QFETCH(QString, iconKind);
        Fixture f;
        f.boot();
        f.publish({ peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"), 50123, deviceType) });
        const QModelIndex row = f.screen().devices()->index(0);
        QCOMPARE(row.data(DeviceListModel::NameRole).toString(), QStringLiteral("Desk"));
        QCOMPARE(row.data(DeviceListModel::SubtitleRole).toString(), QStringLiteral("192.168.1.20:50123"));
        QCOMPARE(row.data(DeviceListModel::IconKindRole).toString(), iconKind);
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
        f.boot();
        const QFuture<PeerLinkPtr> first = f.linkFromPeer();
        QVERIFY(opened(first));
        QTRY_COMPARE(f.router.depth(), 2);

        const QFuture<PeerLinkPtr> second = f.linkFromPeer();
        QVERIFY(opened(second));
        QSignalSpy secondEnded(second.result().get(), &PeerLink::completed);
        QTRY_COMPARE(secondEnded.size(), 1);
        QCOMPARE(secondEnded.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Busy);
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

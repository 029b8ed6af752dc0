/*
 * Drives a real DiscoveryController through its two sources of peers, beacon lists and DNS-SD
 * results, and through its server for incoming links. Every test function builds its own Rig, so
 * no records, clock time or links pass from one test to the next. Beacon lists are injected by
 * emitting the beacon service's devicesChanged, and DNS-SD results through the rig's browser. Ages
 * are measured on the rig's clock, which the tests move by hand, while the purge timer runs in
 * real time; the purge tests therefore really wait for ticks.
 */
#include "support/async_wait.h"
#include "support/discovery_test_kit.h"

#include <QSignalSpy>
#include <QTest>

using namespace DiscoveryTestKit;

namespace {

using Txt = QMap<QString, QByteArray>;
using Rig = ControllerRig<>;

// A purge tick comes every 5 s of real time; allow one tick and some slack.
constexpr int purgeWaitMs = DiscoveryController::purgeIntervalMs + 2000;

// Gives false both when the start does not finish in time and when it finishes with a failure. A
// test that has to tell the two apart waits on the future itself.
bool startDiscovery(Rig &rig)
{
    const QFuture<void> started = rig.controller.start(QStringLiteral("my-room"), 40000);
    return waitForFuture(started) && !futureFailed(started);
}

} // namespace

class DiscoveryControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyAndBrowsesForTheServiceType()
    {
        Rig rig;
        QVERIFY(rig.controller.devices().isEmpty());
        QVERIFY(!rig.controller.incomingSocket());
        QVERIFY(startDiscovery(rig));
        QCOMPARE(rig.browser.startedTypes, QStringList { QStringLiteral("_p2ptransfer._tcp.") });
    }

    // Uses up the beacon service's one run directly, so the controller's own start fails at that
    // step. No started type in the browser then shows that browsing comes after the beacons, not
    // beside them.
    void failingBeaconStartFailsBeforeAnythingElse()
    {
        Rig rig;
        // The beacon service runs once, so a start after its first one fails.
        QVERIFY(!futureFailed(rig.udp.start(QStringLiteral("r"), 1)));
        const QFuture<void> started = rig.controller.start(QStringLiteral("r"), 1);
        QVERIFY(waitForFuture(started));
        QVERIFY(futureFailed(started));
        QVERIFY(rig.browser.startedTypes.isEmpty());
    }

    // A peer whose link broke leaves the list at once; the beacon service's list, which still holds its last beacon
    // for seconds, does not bring it back, but a beacon heard afterwards does.
    void aLostPeerLeavesTheListUntilItIsHeardAgain()
    {
        Rig rig;
        QVERIFY(startDiscovery(rig));
        const DeviceInfo lost = rig.beaconRecord(QStringLiteral("192.168.1.5"), QStringLiteral("a"));
        const DeviceInfo other = rig.beaconRecord(QStringLiteral("192.168.1.6"), QStringLiteral("b"));
        Q_EMIT rig.udp.devicesChanged({ lost, other });

        rig.controller.forgetLostPeer(lost.ip());
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo> { other });
        // The same list again, with the time of the lost record unchanged: repeating an old beacon
        // must not count as hearing the peer.
        Q_EMIT rig.udp.devicesChanged({ lost, other });
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo> { other });

        // Without this step the new record would carry the same time as the lost one and could not
        // be told from a stale repeat.
        rig.clock.set(rig.clock.now().plusMicroseconds(1'000'000));
        const DeviceInfo heardAgain = rig.beaconRecord(QStringLiteral("192.168.1.5"), QStringLiteral("a"));
        Q_EMIT rig.udp.devicesChanged({ heardAgain, other });
        // The peer comes back behind the other one, because its old place went with its removal.
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo>({ other, heardAgain }));
    }

    void beaconRecordsCollapseByIpAndKeepTheirPlace()
    {
        Rig rig;
        QVERIFY(startDiscovery(rig));
        QSignalSpy published(&rig.controller, &DiscoveryController::devicesChanged);
        // Two rooms on one address: roomB comes later in the list, so it replaces roomA and takes
        // its first place.
        const DeviceInfo roomA = rig.beaconRecord(QStringLiteral("192.168.1.5"), QStringLiteral("a"));
        const DeviceInfo roomB = rig.beaconRecord(QStringLiteral("192.168.1.5"), QStringLiteral("b"));
        const DeviceInfo other = rig.beaconRecord(QStringLiteral("192.168.1.6"), QStringLiteral("a"));

        Q_EMIT rig.udp.devicesChanged({ roomA, roomB, other });
        QCOMPARE(published.size(), 1); // the whole list is merged, then published once
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo>({ roomB, other }));

        // A replaced record keeps its position; an unchanged list still publishes.
        const DeviceInfo newerOther = rig.beaconRecord(QStringLiteral("192.168.1.6"), QStringLiteral("a"), -1);
        // The order is reversed on purpose. The result still has roomB first, so places come from
        // the controller's list and not from the incoming one. The age of -1 makes newerOther one
        // microsecond newer than the record it replaces.
        Q_EMIT rig.udp.devicesChanged({ newerOther, roomB });
        QCOMPARE(published.size(), 2);
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo>({ roomB, newerOther }));
    }

    // Rows for the test function of the same name without _data: the TXT entries, then the
    // expected room and name. A missing room becomes "unknown"; the invalid byte 0xFF becomes one
    // U+FFFD.
    void dnsSdResultsBecomeRecords_data()
    {
        QTest::addColumn<Txt>("txt");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("name");
        QTest::newRow("no TXT") << Txt() << QStringLiteral("unknown") << QStringLiteral("test-host");
        QTest::newRow("name and room") << Txt { { QStringLiteral("name"), QByteArray("Мой ноутбук") },
            { QStringLiteral("room"), QByteArray("room-42") } }
                                       << QStringLiteral("room-42") << QStringLiteral("Мой ноутбук");
        QTest::newRow("not UTF-8") << Txt { { QStringLiteral("name"), QByteArray("a\xff") } }
                                   << QStringLiteral("unknown") << QStringLiteral("a\uFFFD");
        QTest::newRow("a leading byte order mark is kept")
            << Txt { { QStringLiteral("name"), QByteArray("\xEF\xBB\xBFn") } } << QStringLiteral("unknown")
            << QStringLiteral("\uFEFFn");
    }

    void dnsSdResultsBecomeRecords()
    {
        QFETCH(Txt, txt);
        QFETCH(QString, room);
        QFETCH(QString, name);
        Rig rig;
        QVERIFY(startDiscovery(rig));

        rig.browser.resolve({ QStringLiteral("peer.local"), 50124, txt });
        QTRY_COMPARE(rig.controller.devices().size(), 1);
        // The ip field holds the resolved host name as it came, and lastSeen is the rig's clock
        // time, which must stand still for this comparison to hold.
        const DeviceInfo expected({ .roomCode = room,
            .ip = QStringLiteral("peer.local"),
            .name = name,
            .tcpPort = 50124,
            .lastSeen = rig.clock.now(),
            .deviceType = QStringLiteral("ПК") });
        QCOMPARE(rig.controller.devices().first(), expected);
    }

    // Also shows that a purge that removes nothing still publishes a fresh list.
    void purgeDropsRecordsOlderThanSevenSeconds()
    {
        Rig rig;
        QVERIFY(startDiscovery(rig));
        rig.browser.resolve({ QStringLiteral("old.local"), 1, {} });
        QTRY_COMPARE(rig.controller.devices().size(), 1);
        // The old.local record is now 7.5 s old. The clock moves before the beacon records are
        // made, since their ages count back from its current time.
        rig.clock.set(rig.clock.now().plusMicroseconds(7'500'000));
        // The two sides of the limit, in microseconds: an age of exactly 7'000'000 stays, one more
        // goes.
        const DeviceInfo justLive = rig.beaconRecord(QStringLiteral("10.0.0.1"), QStringLiteral("r"), 7'000'000);
        const DeviceInfo tooOld = rig.beaconRecord(QStringLiteral("10.0.0.2"), QStringLiteral("r"), 7'000'001);
        Q_EMIT rig.udp.devicesChanged({ justLive, tooOld });
        // All three are listed, the overaged ones too: merging does not look at age, the purge
        // does.
        QTRY_COMPARE(rig.controller.devices().size(), 3);

        // Created after the merge, so that it counts purge ticks and not the merge's own signal.
        QSignalSpy published(&rig.controller, &DiscoveryController::devicesChanged);
        QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, purgeWaitMs);
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo> { justLive });

        // Second tick: nothing is left to remove, and justLive is still exactly 7 s old because
        // the rig's clock has not moved.
        QTRY_COMPARE_WITH_TIMEOUT(published.size(), 2, purgeWaitMs);
        QCOMPARE(rig.controller.devices(), QList<DeviceInfo> { justLive });
    }

    void browsingThatCannotStartLeavesTheRestRunning()
    {
        Rig rig;
        BeaconTestKit::ConsoleCapture console;
        // Has to be set before the start. The start still succeeds, and the failure shows up as
        // one console line.
        rig.browser.failure = QStringLiteral("Daemon not running");
        QVERIFY(startDiscovery(rig));
        const QString failure
            = QStringLiteral("DNS-SD browsing unavailable, peers are found by their beacons only: Daemon not running");
        QTRY_COMPARE(console.lines.filter(QStringLiteral("DNS-SD")), QStringList { failure });

        // Beacons are merged all the same, and purged.
        Q_EMIT rig.udp.devicesChanged({ rig.beaconRecord(QStringLiteral("10.0.0.3"), QStringLiteral("r"), 8'000'000) });
        // Listed first although it is 8 s old, then dropped by the next tick.
        QTRY_COMPARE(rig.controller.devices().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.devices().isEmpty(), purgeWaitMs);
    }

    void browsingFailuresAreLogged()
    {
        Rig rig;
        QVERIFY(startDiscovery(rig));
        // Has to come before the signal; Qt Test also fails the test if this warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, "DNS-SD browsing failed: Daemon connection failed");
        Q_EMIT rig.browser.browsingFailed(QStringLiteral("Daemon connection failed"));
    }

    void everyAcceptedLinkIsAnnouncedAndTheLatestKept()
    {
        Rig rig;
        BeaconTestKit::ConsoleCapture console;
        const QFuture<qint64> port = rig.controller.startServer();
        QVERIFY(waitForFuture(port));
        QVERIFY(port.result() > 0);
        QList<PeerLinkPtr> seen;
        // Reads the socket inside the signal handler, which shows that the new link is already in
        // place when it is announced.
        connect(&rig.controller, &DiscoveryController::incomingSocketChanged, this,
            [&] { seen.append(rig.controller.incomingSocket()); });

        // The controller connects to its own server: loopback plus the port that the server
        // reported.
        const DeviceInfo self({ .roomCode = QStringLiteral("r"),
            .ip = QStringLiteral("127.0.0.1"),
            .name = QStringLiteral("self"),
            .tcpPort = port.result(),
            .lastSeen = rig.clock.now(),
            .deviceType = QStringLiteral("ПК") });
        const QFuture<PeerLinkPtr> first = rig.controller.connect(self);
        // Waiting for the first link before opening the second fixes the order of the entries in
        // seen.
        QTRY_COMPARE(seen.size(), 1);
        const QFuture<PeerLinkPtr> second = rig.controller.connect(self);
        QTRY_COMPARE(seen.size(), 2);

        QVERIFY(!futureFailed(first) && !futureFailed(second));
        QVERIFY(seen[0] != seen[1]);
        QCOMPARE(rig.controller.incomingSocket(), seen[1]);
        QCOMPARE(console.lines.count(QStringLiteral("create socket connection")), 2);
        QCOMPARE(&rig.controller.server(), &rig.server);
        QCOMPARE(rig.server.getIpForSocket(seen[1].get()), QStringLiteral("127.0.0.1"));
    }

    void disposeStopsEverything()
    {
        Rig rig;
        const QFuture<qint64> port = rig.controller.startServer();
        QVERIFY(waitForFuture(port));
        QVERIFY(startDiscovery(rig));
        QSignalSpy published(&rig.controller, &DiscoveryController::devicesChanged);

        rig.controller.dispose();
        QCOMPARE(rig.browser.stops, 1);
        Q_EMIT rig.udp.devicesChanged({ rig.beaconRecord(QStringLiteral("10.0.0.4"), QStringLiteral("r")) });
        rig.browser.resolve({ QStringLiteral("late.local"), 1, {} });
        // Goes through the rig's client, as the controller is disposed. Waiting for the refusal
        // also gives the late DNS-SD result time to arrive, so the checks below would notice it.
        const QFuture<PeerLinkPtr> refused = rig.client.connect(QStringLiteral("127.0.0.1"), port.result());
        QVERIFY(waitForFuture(refused));
        QVERIFY(futureFailed(refused));
        QCOMPARE(published.size(), 0);
        QVERIFY(rig.controller.devices().isEmpty());
    }
};

QTEST_MAIN(DiscoveryControllerTest)
#include "test_discovery_controller.moc"

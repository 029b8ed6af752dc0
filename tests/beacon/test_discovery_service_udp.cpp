/*
 * Runs DiscoveryServiceUdp over real loopback sockets and checks what it sends, which records it
 * publishes and how it starts and stops. A Rig holds one service with its network data, device
 * data and a hand-set clock; a Peer sends datagrams to it, and the devicesChanged signal brings
 * back the resulting list. Timers and socket reads need a running event loop, so tests start the
 * service, act, then wait with the QTRY macros. Since the clock moves only when a test sets it,
 * record ages are exact while ticks still run in real time.
 */
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "support/async_wait.h"
#include "support/beacon_test_kit.h"
#include "support/event_loop_turns.h"
#include "wire/beacon_codec.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;
using namespace BeaconTestKit;

namespace {

// Upper limit for one wait. The first beacon leaves only after about a second, so this must stay
// well above one tick.
constexpr int beaconWaitMs = 3000;
// In microseconds, the unit Timestamp counts in.
constexpr qint64 second = 1'000'000;

// One service on ports of its own, with a Wi-Fi network and a clock that the test controls.
struct Rig {
    // Without a destination the service sends to the port it listens on and so can hear itself.
    // Tests that want peer records alone pass another port.
    explicit Rig(StaticNetworkInfo wifi = {}, std::optional<quint16> destination = std::nullopt)
        : network(std::move(wifi))
        , listenPort(freeUdpPort())
        , service(
              network, device, clock.clock(), { .listen = listenPort, .destination = destination.value_or(listenPort) })
    { }

    // The service must stay the last member: members are initialised in declaration order and its
    // constructor takes all the others. It is also destroyed first, while they still exist. Tests
    // change network and device after construction, and the service sees the new values.
    StaticNetworkInfo network;
    StaticDeviceInformation device;
    ManualClock clock;
    quint16 listenPort;
    DiscoveryServiceUdp service;
};

// A peer that sends beacons to the service from an address of its own on loopback.
class Peer {
public:
    explicit Peer(const QString &address = u"127.0.0.2"_s) { _socket.bind(QHostAddress(address), 0); }

    void send(const QByteArray &payload, quint16 port)
    {
        _socket.writeDatagram(payload, QHostAddress::LocalHost, port);
    }
    void sendBeacon(const QString &room, quint16 port) { send(encodeBeacon(room, 4000, u"peer"_s, u"ПК"_s), port); }

private:
    QUdpSocket _socket;
};

// The spy must already hold a signal, since last() on an empty list is invalid; callers wait for
// one first.
QList<DeviceInfo> lastList(const QSignalSpy &spy)
{
    return spy.last().at(0).value<QList<DeviceInfo>>();
}

// Uses the same ip:room form as the service's purge messages, which identifies a record.
QStringList keysOf(const QList<DeviceInfo> &devices)
{
    QStringList keys;
    for (const DeviceInfo &device : devices)
        keys.append(device.ip() + u':' + device.roomCode());
    return keys;
}

// A beacon from room `room`, its name padded so that the whole payload is `size` bytes.
QByteArray beaconOfSize(const QString &room, qsizetype size)
{
    // Measures the payload with an empty name and fills the gap with the letter n, which takes one
    // byte in UTF-8 and needs no JSON escape. If the empty form took 60 bytes, a size of 100 would
    // give 40 letters. The size must not be below the unpadded length.
    const qsizetype unpadded = encodeBeacon(room, 4000, {}, u"ПК"_s).size();
    return encodeBeacon(room, 4000, QString(size - unpadded, u'n'), u"ПК"_s);
}

// Waits before asking for the outcome; a timeout counts as a failed start.
bool startedOk(QFuture<void> started)
{
    return waitForFuture(started) && !futureFailed(started);
}

// True when nothing but `socket` could bind the port, that is, when the service no longer holds it.
bool portIsFree(quint16 port)
{
    // Closed on return, so the check itself does not keep the port.
    QUdpSocket exclusive;
    return exclusive.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress);
}

} // namespace

class DiscoveryServiceUdpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownBeaconLeavesAfterOneTickAsCompactJsonAndComesBack()
    {
        ConsoleCapture console;
        Rig rig(StaticNetworkInfo(u"127.0.0.1"_s, u"255.0.0.0"_s));
        rig.device.model = u"Ноутбук \"X\""_s;
        // Shares the port with the service. A broadcast reaches both sockets, so reading it here
        // does not take it away from the service.
        const auto listener = sharedListener(rig.listenPort);
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);

        QElapsedTimer sinceStart;
        // Started before the service, so the measured time can only be longer than the service's
        // own delay. The limit of 900 ms allows for a timer that fires slightly early.
        sinceStart.start();
        QVERIFY(startedOk(rig.service.start(u"host-a"_s, 54321)));
        QCOMPARE(console.lines, QStringList { u"[UDP] started. Targets: 127.255.255.255"_s });

        QTRY_VERIFY_WITH_TIMEOUT(listener->hasPendingDatagrams(), beaconWaitMs);
        QVERIFY2(sinceStart.elapsed() >= 900, "the first beacon waits for the first tick");
        const QNetworkDatagram beacon = listener->receiveDatagram();
        // Compares exact bytes: the key order, no spaces, names as raw UTF-8 and quotes escaped.
        QCOMPARE(beacon.data(),
            QByteArray("{\"room\":\"host-a\",\"port\":54321,\"name\":\"Ноутбук \\\"X\\\"\",\"type\":\"ПК\"}"));
        QCOMPARE(beacon.senderAddress(), QHostAddress(QHostAddress::LocalHost));

        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 1, beaconWaitMs);
        // The clock stands still, so the time the service stamped on the record equals now() here.
        const QList<DeviceInfo> expected { DeviceInfo({ .roomCode = u"host-a"_s,
            .ip = u"127.0.0.1"_s,
            .name = u"Ноутбук \"X\""_s,
            .tcpPort = 54321,
            .lastSeen = rig.clock.now(),
            .deviceType = u"ПК"_s }) };
        QCOMPARE(lastList(devices), expected);
    }

    void beaconsOfPeersBecomeRecordsInFirstHeardOrder()
    {
        Rig rig({}, freeUdpPort()); // own beacons go to a port nobody reads
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        Peer peer;
        const Timestamp t0 = rig.clock.now();

        peer.sendBeacon(u"a"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 1, beaconWaitMs);
        QCOMPARE(keysOf(lastList(devices)), QStringList { u"127.0.0.2:a"_s });

        rig.clock.set(t0.plusMicroseconds(second));
        peer.sendBeacon(u"b"_s, rig.listenPort); // a room change: a second record for the same address
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 2, beaconWaitMs);
        QCOMPARE(keysOf(lastList(devices)), (QStringList { u"127.0.0.2:a"_s, u"127.0.0.2:b"_s }));

        // Hearing a again renews its time but keeps its place ahead of b. The oldest record is at
        // most 2 s old by this clock, so no purge adds a signal to the count.
        rig.clock.set(t0.plusMicroseconds(2 * second));
        peer.sendBeacon(u"a"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 3, beaconWaitMs);
        const QList<DeviceInfo> list = lastList(devices);
        QCOMPARE(keysOf(list), (QStringList { u"127.0.0.2:a"_s, u"127.0.0.2:b"_s }));
        QCOMPARE(list[0].lastSeen(), t0.plusMicroseconds(2 * second));
        QCOMPARE(list[1].lastSeen(), t0.plusMicroseconds(second));

        // The same room from another address is a separate record, because the key is address plus
        // room.
        Peer other(u"127.0.0.3"_s);
        other.sendBeacon(u"a"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 4, beaconWaitMs);
        QCOMPARE(keysOf(lastList(devices)), (QStringList { u"127.0.0.2:a"_s, u"127.0.0.2:b"_s, u"127.0.0.3:a"_s }));
    }

    void badDatagramsAreSkippedWithoutHoldingBackTheRest()
    {
        Rig rig({}, freeUdpPort());
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        Peer peer;

        // In order: an empty datagram, bytes that are not UTF-8, JSON that is no object, an object
        // without a type, and a port given as text.
        const QByteArrayList bad { QByteArray(), "\xff\xfe", "[1,2]", R"({"room":"x","port":1,"name":"n"})",
            R"({"room":"x","port":"4000","name":"n","type":"t"})" };
        for (const QByteArray &payload : bad)
            peer.send(payload, rig.listenPort);
        peer.sendBeacon(u"c"_s, rig.listenPort);
        // Repeated between the two good beacons, so bad input is met both at the start and in the
        // middle of the queue.
        for (const QByteArray &payload : bad)
            peer.send(payload, rig.listenPort);
        peer.sendBeacon(u"d"_s, rig.listenPort);

        // Waits for the list's length, not a signal count, because c and d may arrive in one list
        // or in two.
        QTRY_VERIFY_WITH_TIMEOUT(!devices.isEmpty() && lastList(devices).size() == 2, beaconWaitMs);
        // At most one list per accepted beacon (beacons read in one event-loop turn go out as one list), none for
        // the bad ones.
        QVERIFY(devices.size() <= 2);
        // Whether the first list holds one record or both, c comes first.
        QCOMPARE(keysOf(devices.at(0).at(0).value<QList<DeviceInfo>>()).first(), u"127.0.0.2:c"_s);
        QCOMPARE(keysOf(lastList(devices)), (QStringList { u"127.0.0.2:c"_s, u"127.0.0.2:d"_s }));
    }

    // Beacons that piled up while the event loop was busy are read a bounded slice per turn, and each slice goes out
    // as one list in a turn of its own; in the end every beacon is listed, in the order sent.
    void aBacklogIsReadInBoundedSlicesWithOneListPerTurn()
    {
        Rig rig({}, freeUdpPort());
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        // The turn is noted when the signal is emitted, which cannot be recovered afterwards from
        // the lists alone.
        struct Publication {
            int turn;
            QStringList keys;
        };
        QList<Publication> publications;
        EventLoopTurns turns;
        connect(&rig.service, &DiscoveryServiceUdp::devicesChanged, &turns, [&](const QList<DeviceInfo> &list) {
            publications.append({ turns.count(), keysOf(list) });
        });

        // Two and a half slices: fits the socket's default receive buffer (some 250 small datagrams on Linux).
        constexpr int slice = DiscoveryServiceUdp::maxDatagramsPerTurn;
        // With at most one slice per turn this takes at least three lists, the last one partly
        // filled. A slice of 40 would give a backlog of 100.
        constexpr int backlog = 5 * slice / 2;
        QStringList sent;
        Peer peer;
        for (int i = 0; i < backlog; ++i) {
            peer.sendBeacon(u"room-%1"_s.arg(i), rig.listenPort);
            sent.append(u"127.0.0.2:room-%1"_s.arg(i));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!publications.isEmpty() && publications.last().keys.size() == backlog, beaconWaitMs);
        QCOMPARE(publications.last().keys, sent);
        // Each list holds everything heard so far, so the growth between neighbours is what one
        // turn read: sizes 40, 80, 100 mean 40, 40 and 20 beacons. Starting lastTurn at -1 lets a
        // list in turn 0 pass.
        qsizetype listed = 0;
        int lastTurn = -1;
        for (const Publication &publication : std::as_const(publications)) {
            QVERIFY2(publication.turn > lastTurn, "two lists in one turn");
            const qsizetype added = publication.keys.size() - listed;
            QVERIFY2(added <= slice, qPrintable(u"%1 beacons read in one turn"_s.arg(added)));
            listed = publication.keys.size();
            lastTurn = publication.turn;
        }
    }

    void datagramsLongerThanAnyBeaconAreRefused_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("longest beacon") << maxBeaconBytes << true;
        QTest::newRow("one byte longer") << maxBeaconBytes + 1 << false;
        // The most a UDP datagram can carry over IPv4: 65,535 bytes less 20 for the IP header and
        // 8 for the UDP header.
        QTest::newRow("largest datagram") << qsizetype(65'507) << false;
    }

    // Well-formed, but longer than any real beacon: refused, and the beacon behind it is still heard.
    void datagramsLongerThanAnyBeaconAreRefused()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, accepted);
        Rig rig({}, freeUdpPort());
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        Peer peer;
        const QByteArray sized = beaconOfSize(u"sized"_s, size);
        // Confirms the padding came out exactly, since the rows differ by a single byte around the
        // limit.
        QCOMPARE(sized.size(), size);

        peer.send(sized, rig.listenPort);
        // Queued behind the sized datagram. Once this one is listed, the other has been dealt
        // with, so its absence means refusal and not delay.
        peer.sendBeacon(u"after"_s, rig.listenPort);
        QTRY_VERIFY_WITH_TIMEOUT(
            !devices.isEmpty() && keysOf(lastList(devices)).contains(u"127.0.0.2:after"_s), beaconWaitMs);
        QCOMPARE(keysOf(lastList(devices)).contains(u"127.0.0.2:sized"_s), accepted);
    }

    // Only the clock is moved; the service's own tick then compares ages and publishes. Old is
    // heard at t0 and new at t0 + 0.2 s, so one clock setting can put them on different sides of
    // the limit.
    void purgeForgetsRecordsSilentForMoreThanFiveSeconds()
    {
        ConsoleCapture console;
        Rig rig({}, freeUdpPort());
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        Peer peer;
        const Timestamp t0 = rig.clock.now();
        peer.sendBeacon(u"old"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 1, beaconWaitMs);
        rig.clock.set(t0.plusMicroseconds(second / 5));
        peer.sendBeacon(u"new"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 2, beaconWaitMs);
        const QString purgedOld = u"[UDP] purged → 127.0.0.2:old"_s;

        // Aged 5.1 s and 4.9 s: only the first goes.
        rig.clock.set(t0.plusMicroseconds(51 * second / 10));
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 3, beaconWaitMs);
        QCOMPARE(keysOf(lastList(devices)), QStringList { u"127.0.0.2:new"_s });
        QCOMPARE(console.lines.filter(u"purged"_s), QStringList { purgedOld });

        // Exactly 5 s old is still live, and a tick that removes nothing emits nothing. The clock is read once per
        // tick, so two more reads mean at least one whole tick has run.
        rig.clock.set(t0.plusMicroseconds(second / 5 + 5 * second));
        const int reads = rig.clock.reads();
        QTRY_VERIFY_WITH_TIMEOUT(rig.clock.reads() >= reads + 2, beaconWaitMs);
        QCOMPARE(devices.size(), 3);
        QCOMPARE(console.lines.filter(u"purged"_s), QStringList { purgedOld });

        // One microsecond past five seconds is enough to be forgotten, and the list is published
        // even though it is now empty.
        rig.clock.set(rig.clock.now().plusMicroseconds(1));
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 4, beaconWaitMs);
        QCOMPARE(lastList(devices), QList<DeviceInfo> {});
        QCOMPARE(console.lines.filter(u"purged"_s), (QStringList { purgedOld, u"[UDP] purged → 127.0.0.2:new"_s }));
    }

    void stopSilencesSendingReadingAndPublishing()
    {
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        Rig rig(StaticNetworkInfo(u"127.0.0.1"_s, u"255.255.255.255"_s), receiver.localPort());
        QSignalSpy devices(&rig.service, &DiscoveryServiceUdp::devicesChanged);
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        Peer peer;
        peer.sendBeacon(u"a"_s, rig.listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 1, beaconWaitMs);
        // Sending and reading are both seen to work first; otherwise the silence after stop()
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), beaconWaitMs);

        rig.service.stop();
        // Removes beacons sent before the stop, so whatever is found later was sent after it.
        drain(receiver);
        peer.sendBeacon(u"b"_s, rig.listenPort);
        rig.clock.set(rig.clock.now().plusMicroseconds(60 * second)); // a running purge would now emit

        // Nothing can be awaited here: give two ticks the chance to do something.
        QTest::qWait(2500);
        QCOMPARE(drain(receiver), QByteArrayList {});
        QCOMPARE(devices.size(), 1);
        QVERIFY(portIsFree(rig.listenPort));
    }

    void secondStartMovesBeaconsToTheNewTargetsThenFails()
    {
        ConsoleCapture console;
        QUdpSocket first;
        QVERIFY(first.bind(QHostAddress(u"127.0.0.1"_s), 0));
        // Hides the file's constant of the same name inside this test.
        QUdpSocket second;
        // Same port on another address: the destination port is fixed for the rig, so only the
        // address tells the old target from the new.
        QVERIFY(second.bind(QHostAddress(u"127.0.0.2"_s), first.localPort()));
        Rig rig(StaticNetworkInfo(u"127.0.0.1"_s, u"255.255.255.255"_s), first.localPort());
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(first.hasPendingDatagrams(), beaconWaitMs);

        rig.network.address = u"127.0.0.2"_s;
        // The service is already running, so this call reports failure, yet it still takes up the
        // changed network address for later beacons.
        const QFuture<void> again = rig.service.start(u"me"_s, 1);
        QVERIFY(waitForFuture(again));
        QVERIFY(futureFailed(again));
        QCOMPARE(console.lines.size(), 1); // only the first start announced itself

        QTRY_VERIFY_WITH_TIMEOUT(second.hasPendingDatagrams(), beaconWaitMs);
        // Beacons for the old target may still be queued. After emptying both sockets, a fresh
        // beacon at the second shows that a later tick has run, and only then does an empty first
        // socket mean anything.
        drain(first);
        drain(second);
        QTRY_VERIFY_WITH_TIMEOUT(second.hasPendingDatagrams(), beaconWaitMs);
        QCOMPARE(drain(first), QByteArrayList {});
    }

    void startWithAMalformedNetworkFailsAndTouchesNothing()
    {
        ConsoleCapture console;
        // The address has three parts instead of four, so no target can be worked out from it.
        Rig rig(StaticNetworkInfo(u"192.168.1"_s, u"255.255.255.0"_s));
        const QFuture<void> started = rig.service.start(u"me"_s, 1);
        QVERIFY(waitForFuture(started));
        QVERIFY(futureFailed(started));
        QVERIFY(console.lines.isEmpty());
        QVERIFY(portIsFree(rig.listenPort));

        // The name was never assigned, so a start with a sound network still works.
        rig.network.address = u"127.0.0.1"_s;
        QVERIFY(startedOk(rig.service.start(u"me"_s, 1)));
        QCOMPARE(console.lines, QStringList { u"[UDP] started. Targets: 127.0.0.255"_s });
    }

    void startFailsWhenThePortIsHeldExclusively()
    {
        ConsoleCapture console;
        Rig rig;
        QUdpSocket holder;
        // The rig picks its port without binding it, so this socket can take it before start()
        // tries.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, rig.listenPort, QUdpSocket::DontShareAddress));
        const QFuture<void> started = rig.service.start(u"me"_s, 1);
        QVERIFY(waitForFuture(started));
        QVERIFY(futureFailed(started));
        QVERIFY(console.lines.isEmpty());
    }

    void deviceNameFallsBackWhenTheModelIsUnknown()
    {
        Rig rig;
        QCOMPARE(rig.service.getDeviceName().result(), u"TestModel1,1"_s);
        // The model is looked up on each call, so clearing it changes the next answer.
        rig.device.model.reset();
        QCOMPARE(rig.service.getDeviceName().result(), u"Неизвестное устройство"_s);
        QCOMPARE(rig.service.getDeviceType().result(), u"ПК"_s);
    }
};

QTEST_GUILESS_MAIN(DiscoveryServiceUdpTest)
#include "test_discovery_service_udp.moc"

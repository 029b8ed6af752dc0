#include "features/discovery_screen/application/discovery_service_udp.h"
#include "support/async_wait.h"
#include "support/beacon_test_kit.h"
#include "support/discovery_test_kit.h"
#include "support/event_loop_turns.h"
#include "wire/beacon_codec.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace BeaconTestKit;

namespace {

constexpr int floodRooms = 1000;
constexpr int datagramsPerMillisecond = 10;
constexpr auto floodDuration = std::chrono::seconds(10);
// Records of huge beacons would pile up within the first 1,000 datagrams; a short flood shows it.
constexpr auto oversizeFloodDuration = std::chrono::seconds(3);
// The largest payload of one IPv4 UDP datagram.
constexpr qsizetype largestDatagram = 65'507;
// The controller purges every 5 s what is older than 7 s; the slack is for the event loop, not the rule.
constexpr int forgetWithinMs = 12'000 + 1'000;
constexpr int heartbeatMs = 50;

// Beacons of `floodRooms` rooms; with `padTo`, each has a name long enough to make it `padTo` bytes.
QByteArrayList roomBeacons(qsizetype padTo = 0)
{
    QByteArrayList beacons;
    for (int room = 0; room < floodRooms; ++room) {
        const QString roomName = u"room-%1"_s.arg(room);
        const QByteArray plain = encodeBeacon(roomName, 4000, u"flooder"_s, u"ПК"_s);
        const qsizetype padding = padTo - plain.size();
        beacons.append(
            padding > 0 ? encodeBeacon(roomName, 4000, u"flooder"_s + QString(padding, u'f'), u"ПК"_s) : plain);
    }
    return beacons;
}

// Sends `beacons` round-robin from 127.0.0.2 at a steady pace for `duration` on a thread of its own, so the
// service's event loop gets no help from the sender.
class BeaconFlood {
public:
    BeaconFlood(quint16 port, QByteArrayList beacons, std::chrono::milliseconds duration)
        : _port(port)
        , _beacons(std::move(beacons))
        , _duration(duration)
    { }
    ~BeaconFlood() { wait(); }

    void start()
    {
        _thread = std::thread([this] { _run(); });
    }
    void wait()
    {
        if (_thread.joinable())
            _thread.join();
    }
    int sent() const { return _sent; }
    std::chrono::milliseconds duration() const { return _duration; }

private:
    void _run()
    {
        QUdpSocket socket;
        socket.bind(QHostAddress(u"127.0.0.2"_s), 0);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (next - start < _duration) {
            for (int i = 0; i < datagramsPerMillisecond; ++i)
                socket.writeDatagram(_beacons[_sent++ % _beacons.size()], QHostAddress::LocalHost, _port);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }

    quint16 _port;
    QByteArrayList _beacons;
    std::chrono::milliseconds _duration;
    std::thread _thread;
    std::atomic<int> _sent = 0;
};

// Measures how late a periodic timer of the service's event loop fires.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        _timer.setInterval(heartbeatMs);
        connect(&_timer, &QTimer::timeout, this, [this] {
            maxLatenessMs = qMax(maxLatenessMs, _sinceLast.restart() - heartbeatMs);
            ++beats;
        });
        _sinceLast.start();
        _timer.start();
    }

    qint64 maxLatenessMs = 0;
    int beats = 0;

private:
    QTimer _timer;
    QElapsedTimer _sinceLast;
};

// The discovery controller over the real beacon service, on a port of its own. Own beacons go to a port nobody
// reads, so only the flood and the late peer are heard. The service's clock counts how often it is read: once for
// each datagram decoded, once for each purge tick.
struct FloodRig {
    StaticNetworkInfo network;
    StaticDeviceInformation device;
    const quint16 listenPort = freeUdpPort();
    int clockReads = 0;
    DiscoveryServiceUdp udp { network, device,
        [this] {
            ++clockReads;
            return Timestamp::now();
        },
        { .listen = listenPort, .destination = freeUdpPort() } };
    DiscoveryTestKit::FakeDnsSdBrowser browser;
    LinkIoThread io;
    WsServer server { io };
    WsClient client { io };
    DiscoveryController controller { client, server, udp, browser, device, systemClock() };
    // How many lists the beacon service published, and the latest; a spy would hold on to every list.
    int udpLists = 0;
    QList<DeviceInfo> lastUdpList;
    QSignalSpy controllerStores { &controller, &DiscoveryController::devicesChanged };

    FloodRig()
    {
        QObject::connect(&udp, &DiscoveryServiceUdp::devicesChanged, &udp, [this](const QList<DeviceInfo> &list) {
            ++udpLists;
            lastUdpList = list;
        });
    }
    ~FloodRig() { controller.dispose(); }

    bool start()
    {
        const QFuture<void> started = controller.start(u"me"_s, 1);
        return waitForFuture(started) && !futureFailed(started);
    }

    // Runs the event loop while `flood` lasts, calling `sample` now and then.
    void runThrough(BeaconFlood &flood, const std::function<void()> &sample = {})
    {
        QElapsedTimer clock;
        clock.start();
        flood.start();
        while (clock.elapsed() < flood.duration().count()) {
            QTest::qWait(heartbeatMs);
            if (sample)
                sample();
        }
        flood.wait();
    }

    void sendLateBeacon()
    {
        QUdpSocket peer;
        peer.bind(QHostAddress(u"127.0.0.3"_s), 0);
        peer.writeDatagram(encodeBeacon(u"after"_s, 4000, u"peer"_s, u"ПК"_s), QHostAddress::LocalHost, listenPort);
    }
};

// The most clock reads of the beacon service (datagrams decoded, purge ticks) and the most lists it published in one
// turn of the event loop.
class TurnWatch {
public:
    explicit TurnWatch(FloodRig &rig)
        : _rig(rig)
        , _readsAtTurnStart(rig.clockReads)
        , _turns([this] { _nextTurn(); })
    {
        QObject::connect(&rig.udp, &DiscoveryServiceUdp::devicesChanged, &_turns, [this] { ++_listsThisTurn; });
    }

    int turns() const { return _turns.count(); }
    int mostClockReadsInATurn() const { return _mostClockReads; }
    int mostListsInATurn() const { return _mostLists; }

private:
    void _nextTurn()
    {
        _mostClockReads = qMax(_mostClockReads, _rig.clockReads - _readsAtTurnStart);
        _readsAtTurnStart = _rig.clockReads;
        _mostLists = qMax(_mostLists, _listsThisTurn);
        _listsThisTurn = 0;
    }

    FloodRig &_rig;
    int _readsAtTurnStart;
    int _mostClockReads = 0;
    int _listsThisTurn = 0;
    int _mostLists = 0;
    EventLoopTurns _turns;
};

} // namespace

class TestBeaconFlood : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Beacons of 1,000 rooms pour in from one address at 10,000 a second. The beacon service reads them a bounded
    // slice per event-loop turn and publishes at most one list per turn; both it and the controller list every room
    // while the flood lasts and forget them afterwards.
    void floodOfRoomsIsSurvivedAndForgotten()
    {
        FloodRig rig;
        QVERIFY(rig.start());

        Heartbeat heartbeat;
        BeaconFlood flood(rig.listenPort, roomBeacons(), floodDuration);
        qsizetype mostRooms = 0;
        std::optional<TurnWatch> watch(std::in_place, rig);
        rig.runThrough(flood, [&] { mostRooms = qMax(mostRooms, rig.lastUdpList.size()); });
        const int turns = watch->turns();
        const int mostClockReads = watch->mostClockReadsInATurn();
        const int mostLists = watch->mostListsInATurn();
        watch.reset(); // lets the event loop sleep again
        const int publications = rig.udpLists;
        const qsizetype storesDuringFlood = rig.controllerStores.size();
        QCOMPARE(rig.controller.devices().size(), 1); // the controller keys its registry by address

        QElapsedTimer sinceFlood;
        sinceFlood.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.lastUdpList.isEmpty(), forgetWithinMs);
        const qint64 udpForgotMs = sinceFlood.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.devices().isEmpty(), forgetWithinMs - int(udpForgotMs));
        qInfo("flood: %d datagrams in %lld ms over %d event-loop turns, at most %d clock reads and %d lists published "
              "in one turn; beacon service published %d lists, at most %lld rooms; controller stored %lld lists; "
              "timer of %d ms late by at most %lld ms; forgotten %lld ms (beacon service) and %lld ms (controller) "
              "after the flood",
            flood.sent(), qlonglong(flood.duration().count()), turns, mostClockReads, mostLists, publications,
            qlonglong(mostRooms), qlonglong(storesDuringFlood), heartbeatMs, heartbeat.maxLatenessMs, udpForgotMs,
            sinceFlood.elapsed());
        QCOMPARE(mostRooms, qsizetype(floodRooms));
        // A purge tick may fall in the same turn as a slice of datagrams and read the clock once more.
        QVERIFY2(mostClockReads <= DiscoveryServiceUdp::maxDatagramsPerTurn + 1,
            qPrintable(u"%1 clock reads in one turn"_s.arg(mostClockReads)));
        QVERIFY2(mostLists <= 1, qPrintable(u"%1 lists published in one turn"_s.arg(mostLists)));
        // Not a timing goal, only proof that the event loop never froze: sanitized builds on a busy machine have
        // shown stalls of 2.5 s while one readyRead drained a queue that refilled as fast as it was read.
        QVERIFY2(heartbeat.maxLatenessMs < 5000, qPrintable(u"timer late by %1 ms"_s.arg(heartbeat.maxLatenessMs)));

        rig.sendLateBeacon();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.devices().size(), 1, 2000);
        QCOMPARE(rig.controller.devices().first().roomCode(), u"after"_s);
    }

    // Well-formed beacons of 1,000 rooms, each with a name that makes it 64 KiB: longer than any real beacon, so
    // every one is refused before it is decoded, nothing is listed, and a normal beacon afterwards is heard.
    void floodOfOversizeBeaconsIsRefusedUndecoded()
    {
        FloodRig rig;
        QVERIFY(rig.start());
        const int readsBefore = rig.clockReads;

        BeaconFlood flood(rig.listenPort, roomBeacons(largestDatagram), oversizeFloodDuration);
        rig.runThrough(flood);
        qInfo("oversize flood: %d datagrams of %lld bytes in %lld ms; the beacon service read its clock %d times and "
              "published %d lists",
            flood.sent(), qlonglong(largestDatagram), qlonglong(flood.duration().count()), rig.clockReads - readsBefore,
            rig.udpLists);
        QCOMPARE(rig.udpLists, 0);
        QVERIFY(rig.controller.devices().isEmpty());

        rig.sendLateBeacon();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.devices().size(), 1, 2000);
        QCOMPARE(rig.controller.devices().first().roomCode(), u"after"_s);
    }
};

QTEST_GUILESS_MAIN(TestBeaconFlood)
#include "test_beacon_flood.moc"

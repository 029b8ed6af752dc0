#include "features/discovery_screen/application/discovery_service_udp.h"
#include "support/async_wait.h"
#include "support/beacon_test_kit.h"
#include "support/discovery_test_kit.h"
#include "wire/beacon_codec.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace BeaconTestKit;

namespace {

constexpr int floodRooms = 1000;
constexpr int datagramsPerMillisecond = 10;
constexpr auto floodDuration = std::chrono::seconds(10);
// The controller purges every 5 s what is older than 7 s; the slack is for the event loop, not the rule.
constexpr int forgetWithinMs = 12'000 + 1'000;
constexpr int heartbeatMs = 50;

// Sends beacons of `floodRooms` rooms round-robin from 127.0.0.2 at a steady pace on a thread of its own, so the
// service's event loop gets no help from the sender.
class BeaconFlood {
public:
    explicit BeaconFlood(quint16 port)
        : _port(port)
    {
        for (int room = 0; room < floodRooms; ++room)
            _beacons.append(encodeBeacon(u"room-%1"_s.arg(room), 4000, u"flooder"_s, u"ПК"_s));
    }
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

private:
    void _run()
    {
        QUdpSocket socket;
        socket.bind(QHostAddress(u"127.0.0.2"_s), 0);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (next - start < floodDuration) {
            for (int i = 0; i < datagramsPerMillisecond; ++i)
                socket.writeDatagram(_beacons[_sent++ % floodRooms], QHostAddress::LocalHost, _port);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }

    quint16 _port;
    QByteArrayList _beacons;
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

QList<DeviceInfo> lastList(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QList<DeviceInfo> {} : spy.last().at(0).value<QList<DeviceInfo>>();
}

} // namespace

class TestBeaconFlood : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The discovery controller over the real beacon service, on a port of its own; beacons of 1,000 rooms pour in
    // from one address. Both keep their event loop turning, list every room while the flood lasts and forget them
    // afterwards.
    void floodOfRoomsIsSurvivedAndForgotten()
    {
        StaticNetworkInfo network;
        StaticDeviceInformation device;
        const quint16 listenPort = freeUdpPort();
        // Own beacons go to a port nobody reads, so only the flood and the late peer are heard.
        DiscoveryServiceUdp udp(network, device, systemClock(), { .listen = listenPort, .destination = freeUdpPort() });
        DiscoveryTestKit::FakeDnsSdBrowser browser;
        WsServer server;
        WsClient client;
        DiscoveryController controller(client, server, udp, browser, device, systemClock());
        const auto dispose = qScopeGuard([&] { controller.dispose(); });
        QSignalSpy udpLists(&udp, &DiscoveryServiceUdp::devicesChanged);
        QSignalSpy controllerStores(&controller, &DiscoveryController::devicesChanged);
        const QFuture<void> started = controller.start(u"me"_s, 1);
        QVERIFY(waitForFuture(started));
        QVERIFY(!futureFailed(started));

        Heartbeat heartbeat;
        BeaconFlood flood(listenPort);
        QElapsedTimer floodClock;
        floodClock.start();
        flood.start();
        qsizetype mostRooms = 0;
        while (floodClock.elapsed() < std::chrono::milliseconds(floodDuration).count()) {
            QTest::qWait(heartbeatMs);
            mostRooms = qMax(mostRooms, lastList(udpLists).size());
        }
        flood.wait();
        const qint64 floodMs = floodClock.restart();
        const qsizetype publications = udpLists.size();
        const qint64 storesDuringFlood = controllerStores.size();
        QCOMPARE(controller.devices().size(), 1); // the controller keys its registry by address

        QTRY_VERIFY_WITH_TIMEOUT(lastList(udpLists).isEmpty(), forgetWithinMs);
        const qint64 udpForgotMs = floodClock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(controller.devices().isEmpty(), forgetWithinMs - int(udpForgotMs));
        qInfo("flood: %d datagrams in %lld ms; beacon service published %lld lists, at most %lld rooms; controller "
              "stored %lld lists; timer of %d ms late by at most %lld ms; forgotten %lld ms (beacon service) and "
              "%lld ms (controller) after the flood",
            flood.sent(), floodMs, qlonglong(publications), qlonglong(mostRooms), storesDuringFlood, heartbeatMs,
            heartbeat.maxLatenessMs, udpForgotMs, floodClock.elapsed());
        QCOMPARE(mostRooms, qsizetype(floodRooms));
        // Not a timing goal, only proof that the event loop never froze: sanitized builds on a busy machine have
        // shown stalls of 2.5 s while one readyRead drains a queue that refills as fast as it is read.
        QVERIFY2(heartbeat.maxLatenessMs < 5000, qPrintable(u"timer late by %1 ms"_s.arg(heartbeat.maxLatenessMs)));

        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(u"127.0.0.3"_s), 0));
        peer.writeDatagram(encodeBeacon(u"after"_s, 4000, u"peer"_s, u"ПК"_s), QHostAddress::LocalHost, listenPort);
        QTRY_COMPARE_WITH_TIMEOUT(controller.devices().size(), 1, 2000);
        QCOMPARE(controller.devices().first().roomCode(), u"after"_s);
    }
};

QTEST_GUILESS_MAIN(TestBeaconFlood)
#include "test_beacon_flood.moc"

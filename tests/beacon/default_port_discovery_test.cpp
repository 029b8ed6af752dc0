/*
 * Runs the discovery service on the real UDP port 12345 without Wi-Fi and follows one beacon both
 * ways: a second socket on the port must receive its exact bytes, and the service must report its
 * own beacon as a device. The console capture, the listener and the spy are all in place before
 * start(), so output or signals from the start itself are not missed. The waits run the event
 * loop, which delivers the datagrams.
 */
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "support/async_wait.h"
#include "support/beacon_test_kit.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace BeaconTestKit;

class DefaultPortDiscoveryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutWifiBeaconsGoToTheLimitedBroadcastOnPort12345()
    {
        ConsoleCapture console;
        StaticNetworkInfo noWifi;
        StaticDeviceInformation device;
        ManualClock clock;
        DiscoveryServiceUdp service(noWifi, device, clock.clock());
        // Shares the port with the service, as a second instance on this machine would.
        const auto otherInstance = sharedListener(12345);
        QSignalSpy devices(&service, &DiscoveryServiceUdp::devicesChanged);

        const QFuture<void> started = service.start(u"host-a"_s, 50000);
        QVERIFY(waitForFuture(started));
        QVERIFY(!futureFailed(started));
        QCOMPARE(console.lines, QStringList { u"[UDP] started. Targets: 255.255.255.255"_s });

        QTRY_VERIFY_WITH_TIMEOUT(otherInstance->hasPendingDatagrams(), 3000);
        // The comparison is byte for byte, so it also fixes the member order and the raw UTF-8 of
        // the Cyrillic type.
        QCOMPARE(otherInstance->receiveDatagram().data(),
            QByteArray(R"({"room":"host-a","port":50000,"name":"TestModel1,1","type":"ПК"})"));

        // Its own beacon comes back as a record under this machine's address.
        QTRY_COMPARE_WITH_TIMEOUT(devices.size(), 1, 3000);
        // The first first() takes the earliest emission, the second its only inspected argument,
        // the device list.
        const auto list = devices.first().first().value<QList<DeviceInfo>>();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].ip(), u"127.0.0.1"_s);
        QCOMPARE(list[0].roomCode(), u"host-a"_s);
        QCOMPARE(list[0].tcpPort(), qint64(50000));
        service.stop();
    }
};

QTEST_GUILESS_MAIN(DefaultPortDiscoveryTest)
#include "default_port_discovery_test.moc"

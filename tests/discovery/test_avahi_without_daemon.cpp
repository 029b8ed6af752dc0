#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "platform/linux/avahi_browser.h"
#include "router/app_router.h"
#include "support/async_wait.h"
#include "support/discovery_test_kit.h"
#include "support/recording_page.h"
#include "wire/beacon_codec.h"

#include <QNetworkDatagram>
#include <QTest>

using namespace Qt::StringLiterals;

// A program of its own: libdbus reads the system bus address once per process, so the bus cannot be taken away
// and given back within one test program.
class AvahiWithoutDaemonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The client library then finds no daemon, as on a machine without one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    }

    void startBrowsingFails()
    {
        AvahiBrowser browser;
        QVERIFY(futureFailed(browser.startBrowsing(QStringLiteral("_p2ptransfer._tcp."))));
        browser.stopBrowsing();
    }

    // The discovery screen over the real controller: peers heard by their beacons are listed, and a peer that
    // connects to the port our beacon advertises opens the transfer page, as with a daemon.
    void beaconsAndIncomingLinksWorkWithoutTheDaemon()
    {
        DiscoveryTestKit::ControllerRig<AvahiBrowser> rig;
        BeaconTestKit::ConsoleCapture console;
        const std::unique_ptr<QUdpSocket> ourBeacons = BeaconTestKit::sharedListener(rig.ports.destination);
        PageBuilders builders = recordingPageBuilders();
        builders.discovery = [&rig](AppRouter &router) {
            return std::make_unique<DiscoveryScreenState>(
                rig.controller, router, rig.network, rig.device, rig.settings, rig.clock.clock());
        };
        rig.settings.setAskBeforeConnecting(false);
        AppRouter router(builders);
        router.start();
        auto &screen = static_cast<DiscoveryScreenState &>(*router.topPage());

        QTRY_VERIFY(ourBeacons->hasPendingDatagrams());
        const std::optional<Beacon> advertised = decodeBeacon(ourBeacons->receiveDatagram().data());
        QVERIFY(advertised && advertised->port > 0);

        QUdpSocket peer;
        peer.writeDatagram(
            encodeBeacon(u"desk-room"_s, 50123, u"Desk"_s, u"ПК"_s), QHostAddress::LocalHost, rig.ports.listen);
        QTRY_COMPARE(screen.devices()->rowCount(), 1);
        QCOMPARE(screen.devices()->device(0).name(), u"Desk"_s);

        WsClient peerClient { rig.io };
        const QFuture<PeerLinkPtr> opened = peerClient.connect(u"127.0.0.1"_s, advertised->port);
        QTRY_COMPARE(router.depth(), 2);
        QVERIFY(waitForFuture(opened) && !futureFailed(opened));
        const auto &page = static_cast<RecordingPage &>(*router.topPage());
        QCOMPARE(page.args.deviceInfo.name(), u"Desk"_s);
        QVERIFY(page.args.socket);
        QVERIFY(console.lines.contains(u"DNS-SD browsing unavailable, peers are found by their beacons only: "
                                       "Cannot reach the DNS-SD daemon: Daemon not running"_s));
    }
};

QTEST_MAIN(AvahiWithoutDaemonTest)
#include "test_avahi_without_daemon.moc"

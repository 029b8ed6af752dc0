/*
 * Checks which objects the dependency registration creates, when it does so and how long they
 * live. Fakes go into the registry before each test, configureDependencies adds the application's
 * own registrations, and the test then looks objects up, resets them or clears the registry.
 * Lookups create what they return, while hasInstance only asks, so the order of the checks inside
 * a test matters. Object addresses tell a kept instance from a new one.
 */
#include "di/configure_dependencies.h"
#include "di/service_registry.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "support/beacon_test_kit.h"
#include "support/loopback_link_pair.h"
#include "support/platform_fakes.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

class WiringTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The registry takes ownership of each fake, so the fakes outlast this temporary. The
    // directory is shared by all tests of the class.
    void init() { PlatformFakes(_registry, _temp.path()); }
    // Drops the fakes together with whatever the test created, so the next init starts from an
    // empty registry.
    void cleanup() { _registry.clear(); }

    void registeringCreatesNothing()
    {
        ServiceRegistry &registry = configureDependencies(_registry);
        QCOMPARE(&registry, &_registry);
        QVERIFY(registry.isRegistered<AppRouter>());
        QVERIFY(registry.isRegistered<TransferController>());
        // Asked with hasInstance on purpose: a get here would create the very object whose absence
        // is being checked.
        QVERIFY(!registry.hasInstance<AppRouter>());
        QVERIFY(!registry.hasInstance<TransferService>());
        QVERIFY(!registry.hasInstance<DiscoveryServiceUdp>());
        QVERIFY(!registry.hasInstance<WsServer>());
        QVERIFY(!registry.hasInstance<WsClient>());
        QVERIFY(!registry.hasInstance<DiscoveryController>());
        QVERIFY(!registry.hasInstance<TransferController>());
    }

    void theRouterIsOneInstance()
    {
        ServiceRegistry &registry = configureDependencies(_registry);
        QCOMPARE(&registry.get<AppRouter>(), &registry.get<AppRouter>());
        QVERIFY(!registry.hasInstance<DiscoveryController>());
    }

    void discoveryControllerCreatesClientServerAndBeaconsInThatOrder()
    {
        ServiceRegistry &registry = configureDependencies(_registry);
        // The names come out in this fixed order whichever object was made first, so a list shows
        // only what exists at that moment. The creation order follows from when the list is taken.
        const auto existing = [&registry] {
            QStringList names;
            if (registry.hasInstance<WsClient>())
                names << QStringLiteral("WsClient");
            if (registry.hasInstance<WsServer>())
                names << QStringLiteral("WsServer");
            if (registry.hasInstance<DiscoveryServiceUdp>())
                names << QStringLiteral("DiscoveryServiceUdp");
            return names;
        };
        // The beacon service's factory looks up the network information: what exists then was made before it.
        QStringList madeBeforeBeacons;
        // Takes the place of the network fake from init. It has to be registered before the
        // controller lookup below, because the factory runs during that lookup and records what it
        // finds.
        registry.registerLazySingleton<NetworkInfo>([&] {
            madeBeforeBeacons = existing();
            return std::make_unique<BeaconTestKit::StaticNetworkInfo>();
        });

        DiscoveryController &controller = registry.get<DiscoveryController>();
        // Also fails if the factory never ran, since the list would then still be empty.
        QCOMPARE(madeBeforeBeacons, QStringList({ QStringLiteral("WsClient"), QStringLiteral("WsServer") }));
        QCOMPARE(existing(),
            QStringList(
                { QStringLiteral("WsClient"), QStringLiteral("WsServer"), QStringLiteral("DiscoveryServiceUdp") }));
        QCOMPARE(&controller.server(), &registry.get<WsServer>());

        // The registry frees newest first: the client outliving the server shows it was made first.
        QStringList leftWhenServerWent;
        // The signal fires in the middle of clear(), when the beacon service is already gone and
        // the server no longer counts as an instance. The handler writes to a local, which works
        // because clear() runs before this function returns.
        connect(&registry.get<WsServer>(), &QObject::destroyed, this, [&] { leftWhenServerWent = existing(); });
        registry.clear();
        QCOMPARE(leftWhenServerWent, QStringList { QStringLiteral("WsClient") });
    }

    void transferControllerLookupCreatesTheServiceAndAResetKeepsIt()
    {
        ServiceRegistry &registry = configureDependencies(_registry);
        QPointer<TransferController> first = &registry.get<TransferController>();
        QVERIFY(registry.hasInstance<TransferService>());
        TransferService *service = &registry.get<TransferService>();

        // Only the controller is given up here; the service address noted above shows afterwards
        // that the new controller did not bring a new service.
        registry.resetLazySingleton<TransferController>(first.data());
        TransferController *second = &registry.get<TransferController>();
        QVERIFY(second != first.data());
        QCOMPARE(&registry.get<TransferService>(), service);
        // The old controller may be deleted later from the event loop, so the test waits for its
        // end instead of checking once.
        QTRY_VERIFY(first.isNull());
    }

    void theRoutersTransferPagesEachGetANewControllerOverTheSameServiceAndStore()
    {
        ServiceRegistry &registry = configureDependencies(_registry);
        AppRouter &router = registry.get<AppRouter>();
        const DeviceInfo peer = DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));

        // Kept in a local because the first end is still asked about after its page has gone.
        const LoopbackLinkPair link;
        router.push(TransferRoute(peer, link.first));
        auto *screen = qobject_cast<TransferScreenState *>(router.topPage());
        QVERIFY(screen);
        QPointer<TransferController> first = &registry.get<TransferController>();
        TransferService *service = &registry.get<TransferService>();
        screen->setInputText(QStringLiteral("hello"));
        screen->sendText();
        // The text went in through the screen and is read through the registry, which shows that
        // both use the same controller.
        QCOMPARE(first->messages(), QStringList { QStringLiteral("hello") });
        router.clear();
        // The closing flag is set within the call that closes the link, while completion waits for
        // the event loop, so no waiting is needed here.
        QVERIFY(link.first->isClosing());
        QVERIFY(!registry.hasInstance<TransferController>());

        // The temporary pair lets go of its second end when this statement finishes. That does no
        // harm, as nothing is sent over this link.
        router.push(TransferRoute(peer, LoopbackLinkPair().first));
        auto *secondScreen = qobject_cast<TransferScreenState *>(router.topPage());
        QVERIFY(secondScreen);
        QVERIFY(&registry.get<TransferController>() != first.data());
        // The controller is new; the conversation with the same peer is the kept one.
        QCOMPARE(registry.get<TransferController>().messages(), QStringList { QStringLiteral("hello") });
        QCOMPARE(secondScreen->files()->rowCount(), 0);
        // The draft text belongs to the page and starts empty, unlike the messages, which outlive
        // it.
        QCOMPARE(secondScreen->inputText(), QString());
        QCOMPARE(&registry.get<TransferService>(), service);
        // Closes the page while the registry still holds the services behind it; cleanup empties
        // the registry afterwards.
        router.clear();
    }

private:
    ServiceRegistry _registry;
    QTemporaryDir _temp;
};

// Deferred deletions and queued link calls need an event loop but no display, so a core
// application is enough.
QTEST_GUILESS_MAIN(WiringTest)
#include "test_wiring.moc"

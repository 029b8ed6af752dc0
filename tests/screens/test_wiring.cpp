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
#include "support/discovery_test_kit.h"
#include "support/screen_fakes.h"
#include "support/transfer_platform_fakes.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The platform services the host registers, as fakes.
void registerPlatformFakes(ServiceRegistry &registry, const QString &tempDir)
{
    registry.registerSingleton<NetworkInfo>(std::make_unique<BeaconTestKit::StaticNetworkInfo>());
    registry.registerSingleton<DeviceInformation>(std::make_unique<BeaconTestKit::StaticDeviceInformation>());
    registry.registerSingleton<DnsSdBrowser>(std::make_unique<DiscoveryTestKit::FakeDnsSdBrowser>());
    auto paths = std::make_unique<FakePathProvider>();
    paths->temporary = tempDir;
    registry.registerSingleton<PathProvider>(std::move(paths));
    registry.registerSingleton<FilePicker>(std::make_unique<FakeFilePicker>());
    registry.registerSingleton<FileSelector>(std::make_unique<FakeFileSelector>());
    registry.registerSingleton<PreferenceStore>(std::make_unique<FakePreferenceStore>());
    registry.registerSingleton<Clipboard>(std::make_unique<ScreenFakes::ClipboardFake>());
    registry.registerSingleton<FileOpener>(std::make_unique<ScreenFakes::Opener>());
}

} // namespace

class WiringTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        ServiceRegistry::instance().clear();
        registerPlatformFakes(ServiceRegistry::instance(), _temp.path());
    }

    void cleanup() { ServiceRegistry::instance().clear(); }

    void registeringCreatesNothing()
    {
        ServiceRegistry &registry = configureDependencies();
        QCOMPARE(&registry, &ServiceRegistry::instance());
        QVERIFY(registry.isRegistered<AppRouter>());
        QVERIFY(registry.isRegistered<TransferController>());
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
        ServiceRegistry &registry = configureDependencies();
        QCOMPARE(&registry.get<AppRouter>(), &registry.get<AppRouter>());
        QVERIFY(!registry.hasInstance<DiscoveryController>());
    }

    void discoveryControllerCreatesClientServerAndBeaconsInThatOrder()
    {
        ServiceRegistry &registry = configureDependencies();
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
        registry.registerLazySingleton<NetworkInfo>([&] {
            madeBeforeBeacons = existing();
            return std::make_unique<BeaconTestKit::StaticNetworkInfo>();
        });

        DiscoveryController &controller = registry.get<DiscoveryController>();
        QCOMPARE(madeBeforeBeacons, QStringList({ QStringLiteral("WsClient"), QStringLiteral("WsServer") }));
        QCOMPARE(existing(),
            QStringList(
                { QStringLiteral("WsClient"), QStringLiteral("WsServer"), QStringLiteral("DiscoveryServiceUdp") }));
        QCOMPARE(&controller.server(), &registry.get<WsServer>());

        // The registry frees newest first: the client outliving the server shows it was made first.
        QStringList leftWhenServerWent;
        connect(&registry.get<WsServer>(), &QObject::destroyed, this, [&] { leftWhenServerWent = existing(); });
        registry.clear();
        QCOMPARE(leftWhenServerWent, QStringList { QStringLiteral("WsClient") });
    }

    void transferControllerLookupCreatesTheServiceAndAResetKeepsIt()
    {
        ServiceRegistry &registry = configureDependencies();
        QPointer<TransferController> first = &registry.get<TransferController>();
        QVERIFY(registry.hasInstance<TransferService>());
        TransferService *service = &registry.get<TransferService>();

        registry.resetLazySingleton<TransferController>(first.data());
        TransferController *second = &registry.get<TransferController>();
        QVERIFY(second != first.data());
        QCOMPARE(&registry.get<TransferService>(), service);
        QTRY_VERIFY(first.isNull());
    }

    void aSecondTransferVisitGetsANewEmptyControllerOverTheSameService()
    {
        ServiceRegistry &registry = configureDependencies();
        AppRouter &router = registry.get<AppRouter>();
        const PageBuilders builders = applicationPageBuilders();
        const DeviceInfo peer = ScreenFakes::device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));

        auto link = ScreenFakes::makeLink();
        auto visit = builders.transfer(router, TransferRoute(peer, link).args);
        auto &screen = static_cast<TransferScreenState &>(*visit);
        screen.setUp();
        QPointer<TransferController> first = &registry.get<TransferController>();
        TransferService *service = &registry.get<TransferService>();
        screen.setInputText(QStringLiteral("hello"));
        screen.sendText();
        QCOMPARE(first->messages(), QStringList { QStringLiteral("hello") });
        screen.tearDown();
        QCOMPARE(link->closeCalls, 1);
        QVERIFY(!registry.hasInstance<TransferController>());

        auto again = builders.transfer(router, TransferRoute(peer, ScreenFakes::makeLink()).args);
        auto &secondScreen = static_cast<TransferScreenState &>(*again);
        secondScreen.setUp();
        QVERIFY(&registry.get<TransferController>() != first.data());
        QCOMPARE(secondScreen.messages()->rowCount(), 0);
        QCOMPARE(secondScreen.files()->rowCount(), 0);
        QCOMPARE(secondScreen.inputText(), QString());
        QCOMPARE(&registry.get<TransferService>(), service);
        secondScreen.tearDown();
    }

private:
    QTemporaryDir _temp;
};

QTEST_GUILESS_MAIN(WiringTest)
#include "test_wiring.moc"

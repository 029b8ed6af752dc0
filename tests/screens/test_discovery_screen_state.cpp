#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "support/screen_fakes.h"

#include <QSignalSpy>
#include <QTest>

using namespace ScreenFakes;

namespace {

const Timestamp now(1'800'000'000'000'000);

// A router whose discovery page is a DiscoveryScreenState over fakes, and whose transfer pages only record.
struct Fixture {
    Fixture()
        : router({ .discovery =
                       [this](AppRouter &r) {
                           auto backend = std::make_unique<Discovery>();
                           discovery = backend.get();
                           return std::make_unique<DiscoveryScreenState>(
                               std::move(backend), r, network, deviceInfo, [] { return now; });
                       },
            .transfer
            = [](AppRouter &, const TransferRouteArgs &args) { return std::make_unique<RecordingPage>(args); } })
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
    // Starts the screen and waits until its boot has registered the incoming-link reaction.
    void boot()
    {
        router.start();
        QTRY_COMPARE(discovery->startedPort, discovery->serverPort);
        QTest::qWait(0);
    }

    Network network;
    Device deviceInfo;
    Discovery *discovery = nullptr;
    AppRouter router;
};

} // namespace

class DiscoveryScreenStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bootStartsTheServerThenDiscoveryWithTheHostNameAsRoom()
    {
        Fixture f;
        f.boot();
        QCOMPARE(f.discovery->startedRoom, QStringLiteral("test-host"));
        QCOMPARE(f.discovery->startedPort, qint64(50100));
    }

    void ownRecordIsHiddenOnlyOnceTheAddressIsKnown()
    {
        Fixture f;
        f.network.address = QStringLiteral("192.168.1.5");
        auto backend = std::make_unique<Discovery>();
        Discovery &discovery = *backend;
        DiscoveryScreenState screen(std::move(backend), f.router, f.network, f.deviceInfo);
        discovery.publish({ device(QStringLiteral("192.168.1.5"), QStringLiteral("Me")),
            device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        // Until boot has learnt the address, the comparison is with 0.0.0.0.
        QCOMPARE(screen.devices()->rowCount(), 2);
        screen.setUp();
        QCOMPARE(screen.devices()->rowCount(), 1);
        QCOMPARE(screen.devices()->device(0).ip(), QStringLiteral("192.168.1.20"));
    }

    void onlyOwnRecordsLeaveTheListEmpty()
    {
        Fixture f;
        f.network.address = QStringLiteral("192.168.1.5");
        f.boot();
        QSignalSpy emptiness(f.screen().devices(), &DeviceListModel::isEmptyChanged);
        QVERIFY(f.screen().devices()->isEmpty());
        f.discovery->publish({ device(QStringLiteral("192.168.1.5"), QStringLiteral("Me")) });
        QVERIFY(f.screen().devices()->isEmpty());
        f.discovery->publish({ device(QStringLiteral("192.168.1.5"), QStringLiteral("Me")),
            device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        QVERIFY(!f.screen().devices()->isEmpty());
        QCOMPARE(emptiness.size(), 1);
    }

    void withoutWifiNothingIsHidden()
    {
        Fixture f;
        f.boot();
        f.discovery->publish({ device(QStringLiteral("192.168.1.5"), QStringLiteral("Me")) });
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
        f.discovery->publish({ device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"), 50123, deviceType) });
        const QModelIndex row = f.screen().devices()->index(0);
        QCOMPARE(row.data(DeviceListModel::NameRole).toString(), QStringLiteral("Desk"));
        QCOMPARE(row.data(DeviceListModel::SubtitleRole).toString(), QStringLiteral("192.168.1.20:50123"));
        QCOMPARE(row.data(DeviceListModel::IconKindRole).toString(), iconKind);
    }

    void republishingUpdatesRowsInPlace()
    {
        Fixture f;
        f.boot();
        const QList<DeviceInfo> two { device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")),
            device(QStringLiteral("192.168.1.21"), QStringLiteral("Laptop")) };
        f.discovery->publish(two);
        QSignalSpy reset(f.screen().devices(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(f.screen().devices(), &QAbstractItemModel::rowsRemoved);
        f.discovery->publish(two);
        f.discovery->publish({ two.at(1) });
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(f.listedIps(), QStringList { QStringLiteral("192.168.1.21") });
    }

    void tapConnectsAndPushesTheTransferPageWithThatPeerAndLink()
    {
        Fixture f;
        f.boot();
        const DeviceInfo desk = device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));
        f.discovery->publish({ desk });
        f.screen().connectToRow(0);
        QCOMPARE(f.discovery->connectRequests, QList<DeviceInfo> { desk });
        const auto link = f.discovery->completeConnect();
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().deviceInfo, desk);
        QCOMPARE(f.transferArgs().socket.get(), link.get());
    }

    void tapWhileATransferPageIsOpenDoesNothingUntilItIsPopped()
    {
        Fixture f;
        f.boot();
        f.discovery->publish({ device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        auto &screen = f.screen();
        screen.connectToRow(0);
        f.discovery->completeConnect();
        QTRY_COMPARE(f.router.depth(), 2);

        screen.connectToRow(0);
        QCOMPARE(f.discovery->connectRequests.size(), 1);

        f.router.pop();
        QTest::qWait(0);
        screen.connectToRow(0);
        QCOMPARE(f.discovery->connectRequests.size(), 2);
    }

    void aSecondLinkOpenedByADoubleTapIsClosedNotPushed()
    {
        Fixture f;
        f.boot();
        f.discovery->publish({ device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")) });
        f.screen().connectToRow(0);
        f.screen().connectToRow(0);
        f.discovery->completeConnect();
        QTRY_COMPARE(f.router.depth(), 2);
        const auto second = f.discovery->completeConnect();
        QTRY_COMPARE(second->closeCalls, 1);
        QCOMPARE(f.router.depth(), 2);
    }

    void incomingLinkFromAKnownPeerOpensItsTransferPage()
    {
        Fixture f;
        f.boot();
        const DeviceInfo desk = device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));
        f.discovery->publish({ device(QStringLiteral("192.168.1.9"), QStringLiteral("Other")), desk });
        const auto link = makeLink(QStringLiteral("192.168.1.20"));
        f.discovery->accept(link);
        QTRY_COMPARE(f.router.depth(), 2);
        QCOMPARE(f.transferArgs().deviceInfo, desk);
        QCOMPARE(f.transferArgs().socket.get(), link.get());
    }

    void incomingLinkFromAnUnknownAddressGetsThePlaceholderRecord()
    {
        Fixture f;
        f.boot();
        f.discovery->accept(makeLink(QStringLiteral("10.0.0.7")));
        QTRY_COMPARE(f.router.depth(), 2);
        const DeviceInfo &peer = f.transferArgs().deviceInfo;
        QCOMPARE(peer.name(), QStringLiteral("Неизвестное"));
        QCOMPARE(peer.ip(), QStringLiteral("10.0.0.7"));
        QCOMPARE(peer.tcpPort(), qint64(0));
        QCOMPARE(peer.roomCode(), QStringLiteral("unknown"));
        QCOMPARE(peer.deviceType(), QStringLiteral("Неизвестно"));
        QCOMPARE(peer.lastSeen(), now);
    }

    void linkAcceptedBeforeBootEndsIsActedOnWhenTheReactionRegisters()
    {
        Fixture f;
        f.discovery = nullptr;
        f.router.start();
        f.discovery->accept(makeLink(QStringLiteral("10.0.0.7")));
        QTRY_COMPARE(f.router.depth(), 2);
    }

    void linkAcceptedWhileATransferPageIsOpenIsClosedAndNeverOpened()
    {
        Fixture f;
        f.boot();
        const auto first = makeLink(QStringLiteral("10.0.0.7"));
        f.discovery->accept(first);
        QTRY_COMPARE(f.router.depth(), 2);

        const auto second = makeLink(QStringLiteral("10.0.0.8"));
        f.discovery->accept(second);
        QCOMPARE(second->closeCalls, 1);
        QCOMPARE(first->closeCalls, 0);
        QCOMPARE(f.router.depth(), 2);

        // Neither a new list nor the page closing reopens a page for a link already acted on.
        f.router.pop();
        QTest::qWait(0);
        f.discovery->publish({ device(QStringLiteral("10.0.0.7"), QStringLiteral("Desk")) });
        QTest::qWait(0);
        QCOMPARE(f.router.depth(), 1);

        f.discovery->accept(makeLink(QStringLiteral("10.0.0.9")));
        QTRY_COMPARE(f.router.depth(), 2);
    }

    void tearDownDisposesTheController()
    {
        Fixture f;
        f.boot();
        auto *discovery = f.discovery;
        f.router.clear();
        QCOMPARE(discovery->disposeCalls, 1);
    }
};

QTEST_GUILESS_MAIN(DiscoveryScreenStateTest)
#include "test_discovery_screen_state.moc"

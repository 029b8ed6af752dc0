#include "router/app_router.h"
#include "support/async_wait.h"
#include "support/screen_fakes.h"

#include <QSignalSpy>
#include <QTest>

using namespace ScreenFakes;

class RouterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routeTableHasTheDiscoveryRouteFirstAndInitial()
    {
        const QList<RouteInfo> expected {
            { QStringLiteral("DiscoveryRoute"), QStringLiteral("/"), true },
            { QStringLiteral("TransferRoute"), QStringLiteral("/transfer-route"), false },
        };
        QCOMPARE(AppRouter::routes(), expected);
    }

    void routePathHyphenatesEachWord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("two words") << QStringLiteral("TransferRoute") << QStringLiteral("/transfer-route");
        QTest::newRow("one word") << QStringLiteral("Home") << QStringLiteral("/home");
        QTest::newRow("three words") << QStringLiteral("FileViewerRoute") << QStringLiteral("/file-viewer-route");
    }

    void routePathHyphenatesEachWord()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(routePath(name, false), path);
        QCOMPARE(routePath(name, true), QStringLiteral("/"));
    }

    void argsWithEqualPeersAndTheSameLinkAreEqualAndHashAlike()
    {
        const auto link = makeLink();
        const TransferRoute a(device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), link);
        const TransferRoute b(device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), link);
        QCOMPARE(a.args, b.args);
        QCOMPARE(qHash(a.args), qHash(b.args));

        const TransferRoute otherLink(device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), makeLink());
        QVERIFY(!(a.args == otherLink.args));
        const TransferRoute otherPeer(device(QStringLiteral("192.168.1.21"), QStringLiteral("Desk")), link);
        QVERIFY(!(a.args == otherPeer.args));
    }

    void argsTextShowsAnAbsentKeyAsNull()
    {
        const DeviceInfo peer = device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));
        const TransferRoute route(peer, makeLink());
        QCOMPARE(route.args.toString(),
            QStringLiteral("TransferRouteArgs{key: null, deviceInfo: ") + peer.toString()
                + QStringLiteral(", socket: Link(192.168.1.20)}"));
    }

    void startShowsTheDiscoveryPageOnce()
    {
        AppRouter router(recordingPageBuilders());
        QSignalSpy pushed(&router, &AppRouter::pagePushed);
        router.start();
        router.start();
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(0).toString(), QStringLiteral("DiscoveryRoute"));
        QCOMPARE(static_cast<RecordingPage *>(router.topPage())->setUpCalls, 1);
    }

    void pushBuildsTheTransferPageFromItsArgumentsAndCompletesWhenPopped()
    {
        AppRouter router(recordingPageBuilders());
        router.start();
        const TransferRoute route(device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), makeLink());
        QFuture<void> popped = router.push(route);
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.topRouteName(), QStringLiteral("TransferRoute"));
        QPointer<RecordingPage> page = static_cast<RecordingPage *>(router.topPage());
        QCOMPARE(page->args, route.args);
        QCOMPARE(page->setUpCalls, 1);
        QVERIFY(!popped.isFinished());

        QSignalSpy poppedSignal(&router, &AppRouter::pagePopped);
        router.pop();
        QCOMPARE(poppedSignal.size(), 1);
        QCOMPARE(router.depth(), 1);
        QVERIFY(popped.isFinished());
        QCOMPARE(page->tearDownCalls, 1);
        QTRY_VERIFY(page.isNull());
    }

    void theDiscoveryPageIsNeverPopped()
    {
        AppRouter router(recordingPageBuilders());
        router.start();
        auto *discovery = static_cast<RecordingPage *>(router.topPage());
        router.pop();
        QCOMPARE(router.depth(), 1);
        QCOMPARE(discovery->tearDownCalls, 0);
    }

    void clearTearsDownTheTopPageFirst()
    {
        AppRouter router(recordingPageBuilders());
        router.start();
        auto *discovery = static_cast<RecordingPage *>(router.topPage());
        router.push(TransferRoute(device(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), makeLink()));
        auto *transfer = static_cast<RecordingPage *>(router.topPage());
        int transferDownWhenDiscoveryWent = -1;
        QSignalSpy popped(&router, &AppRouter::pagePopped);
        connect(&router, &AppRouter::pagePopped, this, [&] {
            if (router.depth() == 0)
                transferDownWhenDiscoveryWent = transfer->tearDownCalls;
        });
        router.clear();
        QCOMPARE(popped.size(), 2);
        QCOMPARE(transferDownWhenDiscoveryWent, 1);
        QCOMPARE(discovery->tearDownCalls, 1);
    }
};

QTEST_GUILESS_MAIN(RouterTest)
#include "test_router.moc"

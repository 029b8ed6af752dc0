/*
 * Checks the route table, the spelling of paths, the comparison of route arguments and the page
 * stack of AppRouter. The stack tests give the router recordingPageBuilders, so its pages are
 * RecordingPage objects that count setUp and tearDown calls and keep their arguments. They call
 * start() first, which puts the discovery page at the bottom; push adds a page above it and
 * returns a future that finishes when pop takes that page off.
 */
#include "router/app_router.h"
#include "support/discovery_test_kit.h"
#include "support/loopback_link_pair.h"
#include "support/recording_page.h"

#include <QSignalSpy>
#include <QTest>

using DiscoveryTestKit::peerRecord;

class RouterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routeTableHasTheDiscoveryRouteFirstAndInitial()
    {
        // List comparison goes by position, so this also fixes the order of the routes.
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
        // Each capital begins a word, which is put in lower case and joined with a hyphen behind
        // one leading slash.
        QTest::newRow("three words") << QStringLiteral("FileViewerRoute") << QStringLiteral("/file-viewer-route");
    }

    void routePathHyphenatesEachWord()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(routePath(name, false), path);
        // With the second argument true the name plays no part and the path is "/".
        QCOMPARE(routePath(name, true), QStringLiteral("/"));
    }

    void argsWithEqualPeersAndTheSameLinkAreEqualAndHashAlike()
    {
        const LoopbackLinkPair links;
        // The two peers are built separately, so equality has to go by their contents, while the
        // other end of the same pair already makes the arguments differ.
        const TransferRoute a(peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), links.first);
        const TransferRoute b(peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), links.first);
        QCOMPARE(a.args, b.args);
        // Equal values must hash alike, or a lookup in a QHash could miss them.
        QCOMPARE(qHash(a.args), qHash(b.args));

        const TransferRoute otherLink(peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), links.second);
        QVERIFY(!(a.args == otherLink.args));
        const TransferRoute otherPeer(peerRecord(QStringLiteral("192.168.1.21"), QStringLiteral("Desk")), links.first);
        QVERIFY(!(a.args == otherPeer.args));
    }

    void argsTextShowsAnAbsentKeyAsNull()
    {
        const DeviceInfo peer = peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"));
        const TransferRoute route(peer, LoopbackLinkPair().first);
        QCOMPARE(route.args.toString(),
            QStringLiteral("TransferRouteArgs{key: null, deviceInfo: ") + peer.toString()
                + QStringLiteral(", socket: loopback link}"));
    }

    void startShowsTheDiscoveryPageOnce()
    {
        AppRouter router(recordingPageBuilders());
        QSignalSpy pushed(&router, &AppRouter::pagePushed);
        router.start();
        router.start();
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(0).toString(), QStringLiteral("DiscoveryRoute"));
        // The cast holds because the pages here come from recordingPageBuilders.
        QCOMPARE(static_cast<RecordingPage *>(router.topPage())->setUpCalls, 1);
    }

    void pushBuildsTheTransferPageFromItsArgumentsAndCompletesWhenPopped()
    {
        AppRouter router(recordingPageBuilders());
        router.start();
        const TransferRoute route(
            peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), LoopbackLinkPair().first);
        QFuture<void> popped = router.push(route);
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.topRouteName(), QStringLiteral("TransferRoute"));
        // A QPointer turns null by itself when the page is deleted, so the test can watch for that
        // without touching freed memory.
        QPointer<RecordingPage> page = static_cast<RecordingPage *>(router.topPage());
        QCOMPARE(page->args, route.args);
        QCOMPARE(page->setUpCalls, 1);
        QVERIFY(!popped.isFinished());

        QSignalSpy poppedSignal(&router, &AppRouter::pagePopped);
        router.pop();
        QCOMPARE(poppedSignal.size(), 1);
        QCOMPARE(router.depth(), 1);
        QVERIFY(popped.isFinished());
        // Read right after pop, so the page has to outlive that call; it may go only later, once
        // the event loop runs, which the next line waits for.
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
        router.push(TransferRoute(
            peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), LoopbackLinkPair().first));
        auto *transfer = static_cast<RecordingPage *>(router.topPage());
        // Neither 0 nor 1, so a handler that did not run at depth 0 can't pass for a result.
        int transferDownWhenDiscoveryWent = -1;
        QSignalSpy popped(&router, &AppRouter::pagePopped);
        // At depth 0 the discovery page has just gone. The transfer page must have its one
        // tearDown call by then, which proves the order from top to bottom.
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

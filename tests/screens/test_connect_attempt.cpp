/*
 * Checks how a connection attempt ends and how short messages are queued for display. The attempt
 * tests pass ConnectAttempt a function that returns a future link, either from a real WsClient or
 * from a promise the test controls, and watch the failed and opened signals. The snack tests drive
 * SnackQueue through its action, its timeout and repeated dismissals.
 */
#include "link/link_io_thread.h"
#include "link/ws_client.h"
#include "router/connect_attempt.h"
#include "router/snack_queue.h"
#include "support/discovery_test_kit.h"
#include "support/loopback_link_pair.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

class ConnectAttemptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Real attempts on loopback: a peer that is gone, and one that takes the connection but never answers the
    // upgrade (the time limit is short here only so the test does not wait the user's five seconds).
    void aFailedAttemptSaysWhy_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("peer gone") << false << u"Desk is gone: its app is not taking links."_s;
        QTest::newRow("no answer") << true << u"Desk did not answer within 1 s."_s;
    }

    void aFailedAttemptSaysWhy()
    {
        QFETCH(bool, listening);
        QFETCH(QString, sentence);
        QTcpServer silent;
        // Nothing in the test answers on this server: TCP connects, but the WebSocket upgrade gets
        // no reply, so the time limit has to end the attempt.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const quint16 port = listening ? silent.serverPort() : DiscoveryTestKit::closedLoopbackPort();
        WsClient client { LinkIoThread() };
        // The limit is in milliseconds and shows up in the expected sentence: 1000 becomes "within
        // 1 s".
        ConnectAttempt attempt(
            [&client, port](const DeviceInfo &peer) { return client.connect(peer.ip(), port); }, 1000);
        QSignalSpy failed(&attempt, &ConnectAttempt::failed);
        QSignalSpy opened(&attempt, &ConnectAttempt::opened);

        attempt.start(DiscoveryTestKit::peerRecord(u"127.0.0.1"_s, u"Desk"_s));

        QVERIFY(attempt.isRunning());
        // The outcome arrives through the event loop, so it is waited for; right after start the
        // attempt still counts as running.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), sentence);
        QVERIFY(!attempt.isRunning());
        QCOMPARE(opened.size(), 0);
    }

    void failureSentences_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("refused") << u"Desk"_s << u"Cannot open WebSocket link: Connection refused"_s
                                 << u"Desk is gone: its app is not taking links."_s;
        QTest::newRow("timed out") << u"Desk"_s << u"Cannot open WebSocket link: Connection timed out"_s
                                   << u"Desk did not answer."_s;
        QTest::newRow("unreachable") << u"Desk"_s << u"Cannot open WebSocket link: No route to host"_s
                                     << u"Desk cannot be reached on this network."_s;
        // A reason that fits no known case is quoted in full after the name, with a full stop
        // added.
        QTest::newRow("other") << u"Desk"_s << u"Port 70000 is out of range"_s
                               << u"Could not connect to Desk: Port 70000 is out of range."_s;
        // An empty name turns into "The peer". The reason has no "Cannot open WebSocket link"
        // prefix here, so the match must not depend on it.
        QTest::newRow("no name") << QString() << u"Connection refused"_s
                                 << u"The peer is gone: its app is not taking links."_s;
    }

    void failureSentences()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, sentence);
        QCOMPARE(ConnectAttempt::failureSentence(name, reason), sentence);
    }

    // A cancelled attempt tells nothing, and the link that opens after all is closed rather than left unused.
    void aCancelledAttemptClosesALateLink()
    {
        // The future stays unfinished until the test adds a result, which lets the link open after
        // the cancel.
        QPromise<PeerLinkPtr> pending;
        pending.start();
        ConnectAttempt attempt([&pending](const DeviceInfo &) { return pending.future(); });
        QSignalSpy failed(&attempt, &ConnectAttempt::failed);
        QSignalSpy opened(&attempt, &ConnectAttempt::opened);
        attempt.start(DiscoveryTestKit::peerRecord(u"127.0.0.1"_s, u"Desk"_s));

        attempt.cancel();
        QVERIFY(!attempt.isRunning());
        LoopbackLinkPair late;
        pending.addResult(late.first);
        pending.finish();

        // Waiting for the close first means the late link has been handled by the time the two
        // zero counts are checked.
        QTRY_VERIFY(late.first->isClosing());
        QCOMPARE(opened.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void snacksShowOneAtATimeAndRunTheirAction()
    {
        SnackQueue snacks;
        QSignalSpy changed(&snacks, &SnackQueue::currentChanged);
        int shown = 0;
        snacks.show(u"Saved to Downloads as a.png"_s, u"Show"_s, [&shown] { ++shown; });
        snacks.show(u"Could not copy the line."_s);
        QCOMPARE(snacks.text(), u"Saved to Downloads as a.png"_s);
        QCOMPARE(snacks.actionText(), u"Show"_s);

        // Runs the callback once and also moves on to the waiting snack, which has no action text.
        snacks.triggerAction();

        QCOMPARE(shown, 1);
        QCOMPARE(snacks.text(), u"Could not copy the line."_s);
        QCOMPARE(snacks.actionText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(snacks.text(), QString(), SnackQueue::durationMs + 2000);
        // The three changes are the first snack appearing, the second replacing it and the text
        // going empty. Queuing the second behind the first signals nothing.
        QCOMPARE(changed.size(), 3);
    }

    // A burst of failures keeps only the newest few waiting.
    void aBurstKeepsTheNewestWaiting()
    {
        SnackQueue snacks;
        for (int i = 0; i < 10; ++i)
            snacks.show(u"failure %1"_s.arg(i));
        QCOMPARE(snacks.text(), u"failure 0"_s);
        QStringList seen;
        // The snack on show, "failure 0", is dismissed before anything is recorded, so seen holds
        // just those that waited. The inner check keeps out the empty text after the last
        // dismissal.
        while (!snacks.text().isEmpty()) {
            snacks.dismiss();
            if (!snacks.text().isEmpty())
                seen.append(snacks.text());
        }
        // Of the nine that waited, 1 to 5 were dropped and the last four remain, oldest first. The
        // one already on show was not displaced.
        QCOMPARE(seen, QStringList({ u"failure 6"_s, u"failure 7"_s, u"failure 8"_s, u"failure 9"_s }));
    }
};

QTEST_GUILESS_MAIN(ConnectAttemptTest)
#include "test_connect_attempt.moc"

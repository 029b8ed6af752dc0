/*
 * Runs a Python peer as a separate process, first as the server for our client, then as the client
 * of our server. Each case exchanges binary messages, compares them byte for byte and expects the
 * link to complete normally. The script reports through its standard output: its port when it
 * serves, and the reply it received, in hex, when it is the client.
 */
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Our server and client against an independent WebSocket implementation, Debian's python3-websockets.
class WsInteropTest : public QObject {
    Q_OBJECT

private:
    LinkIoThread _io;

    static QString peerScript()
    {
        return qEnvironmentVariable("TAVRIN_SOURCE_DIR") + QStringLiteral("/tests/link/ws_peer.py");
    }

    static void startPeer(QProcess &peer, const QStringList &arguments)
    {
        // The script's errors go to the test's own error output, so its standard output holds just
        // the lines parsed here.
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter, where python3-websockets lives, whatever python3 is first on the PATH.
        peer.start(QStringLiteral("/usr/bin/python3"), QStringList { peerScript() } + arguments);
    }

private Q_SLOTS:
    void ourClientTalksToItsServer()
    {
        QProcess peer;
        startPeer(peer, { QStringLiteral("server") });
        QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine(), 10000);
        const qint64 port = peer.readLine().trimmed().toLongLong();
        // toLongLong() gives 0 for text that isn't a number, so a garbled line stops here.
        QVERIFY(port > 0);

        const QFuture<PeerLinkPtr> connecting = WsClient(_io).connect(QStringLiteral("127.0.0.1"), port);
        QVERIFY(waitForFuture(connecting));
        const PeerLinkPtr link = connecting.result();
        QSignalSpy received(link.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy done(link.get(), &PeerLink::completed);
        // Sent together, so they leave in one write: every length encoding, each frame masked with its own key.
        QList<QByteArray> sent { QByteArray("\x00\x01\x02", 3), QByteArray() };
        // A frame holds lengths up to 125 in 7 bits, 126 to 65535 in 16 bits and larger ones in
        // 64, so the sizes sit on both sides of each border.
        for (const qsizetype size : { 125, 126, 65535, 65536, 300 * 1024 })
            sent << QByteArray(size, char(size % 251));
        for (const QByteArray &message : sent)
            link->sendBinaryMessage(message);

        // One greeting from the script, then seven echoes.
        QTRY_COMPARE(received.size(), 1 + sent.size());
        // The length is given because the literal starts with a zero byte, which would end a C
        // string at once.
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("\x00hello from python\xff", 19));
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(received.at(1 + i).at(0).toByteArray(), QByteArray("echo:") + sent.at(i));

        link->close();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Normal);
        // The script is ended by force, so its exit code says nothing and isn't checked.
        peer.kill();
        peer.waitForFinished();
    }

    void itsClientTalksToOurServer()
    {
        WsServer server(_io);
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        const QFuture<qint64> port = server.start();
        QVERIFY(waitForFuture(port));

        QProcess peer;
        startPeer(peer, { QStringLiteral("client"), QStringLiteral("ws://127.0.0.1:%1").arg(port.result()) });
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 10000);
        const auto link = accepted.at(0).at(0).value<PeerLinkPtr>();
        QSignalSpy received(link.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy done(link.get(), &PeerLink::completed);

        QTRY_COMPARE(received.size(), 1);
        // The literal is split because the f of "from" is a hex digit and would be read as part of
        // the \x01 escape.
        QCOMPARE(received.at(0).at(0).toByteArray(),
            QByteArray("\x00\x01"
                       "from python client\xfe",
                21));
        link->sendBinaryMessage(QByteArray("\xff\x00ours", 6));

        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 10000);
        QCOMPARE(peer.exitCode(), 0);
        // The six bytes sent, in hex: ff, 00, then 6f 75 72 73 for "ours".
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("ff006f757273"));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Normal);
        // The address can still be looked up after the link has completed.
        QCOMPARE(server.getIpForSocket(link.get()), QStringLiteral("127.0.0.1"));
    }
};

QTEST_MAIN(WsInteropTest)
#include "test_ws_interop.moc"

#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A complete upgrade request. The path and query are arbitrary, since any path is accepted. The
// version 8 row below is made by replacing "Version: 13" in this text, so that spelling has to
// stay, or the row would send a valid upgrade and fail.
const QByteArray upgradeHead = "GET /any/path?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";

// Returns the port, or 0 if the start timed out or failed. The failure is checked before result(),
// which would throw the stored exception.
qint64 startServer(WsServer &server)
{
    const QFuture<qint64> port = server.start();
    return waitForFuture(port) && !futureFailed(port) ? port.result() : 0;
}

// Returns null on a timeout as well as on a failure. The WsClient is a temporary that is gone
// before the wait begins, so a pending connect must not depend on it.
PeerLinkPtr connectClient(const LinkIoThread &io, qint64 port)
{
    const QFuture<PeerLinkPtr> link = WsClient(io).connect(QStringLiteral("127.0.0.1"), port);
    return waitForFuture(link) && !futureFailed(link) ? link.result() : nullptr;
}

// openLink() fills in both ends or neither, so a case can check the two together.
struct OpenedLink {
    PeerLinkPtr client;
    PeerLinkPtr server;
};

// A link opened through `server` on loopback: the client's end and the server's, or nulls.
OpenedLink openLink(const LinkIoThread &io, WsServer &server)
{
    // The spy is attached before connecting, because the server may publish its link before the
    // client's future is done.
    QSignalSpy accepted(&server, &WsServer::linkAccepted);
    const PeerLinkPtr client = connectClient(io, startServer(server));
    // The two ends become ready independently, so a connected client doesn't yet mean that the
    // server has published its link.
    if (!client || !QTest::qWaitFor([&accepted] { return accepted.size() == 1; }))
        return {};
    return { client, accepted.at(0).at(0).value<PeerLinkPtr>() };
}

// A hand-driven TCP peer, for requests QWebSocket would never send. Waits on the event loop, since the server
// under test runs on this thread too.
struct RawPeer {
    QTcpSocket socket;

    bool open(qint64 port, const QHostAddress &from = QHostAddress::LocalHost)
    {
        // Binding to a chosen loopback address makes the server see that address as the peer's;
        // port 0 lets the system pick a free one.
        socket.bind(from, 0);
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // Only a connected socket ends the loop early: a refused connection also waits out the 5
        // seconds and then returns false.
        QDeadlineTimer deadline(5000);
        while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
            QTest::qWait(5);
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    // Sends `request`; returns what came back once the server closed or finished a handshake response.
    QByteArray exchange(const QByteArray &request)
    {
        socket.write(request);
        QByteArray received;
        QDeadlineTimer deadline(5000);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QTest::qWait(5);
            received += socket.readAll();
            // An accepted upgrade leaves the connection open, so without this exit the loop would
            // run to its deadline.
            if (received.startsWith("HTTP/1.1 101 ") && received.contains("\r\n\r\n"))
                break;
        }
        // Bytes that came in together with the close can still be unread when the loop ends.
        return received + socket.readAll();
    }
};

// A file of `size` patterned bytes at `path`, open for reading as a link's blocks read it; `uncached`: written back
// and dropped from the page cache, so the link reads it from the disk.
std::shared_ptr<const OwnedDescriptor> patternFile(const QString &path, qint64 size, bool uncached = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    for (qint64 i = 0; i < size; ++i)
        file.putChar(char(i * 31 + 7));
    file.close();
    const OwnedDescriptor opened(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (uncached && (::fdatasync(opened.get()) != 0 || ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_DONTNEED) != 0))
        return nullptr;
    return opened.get() < 0 ? nullptr : FileBlock::duplicate(opened.get());
}

QByteArray fileBytes(const QString &path, qint64 offset, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.seek(offset) ? file.read(size) : QByteArray();
}

} // namespace

class WsLinkTest : public QObject {
    Q_OBJECT

    LinkIoThread _io;

private Q_SLOTS:
    void startGivesNonZeroPortsDifferentPerServer()
    {
        WsServer first(_io);
        WsServer second(_io);
        const qint64 firstPort = startServer(first);
        const qint64 secondPort = startServer(second);
        QVERIFY(firstPort > 0);
        QVERIFY(secondPort > 0);
        // Both servers are listening at this point, so equal ports would mean that one of them
        // reports a port it doesn't have.
        QVERIFY(firstPort != secondPort);
    }

    void stopBeforeStartFails()
    {
        WsServer server(_io);
        // The error has to come through the returned future; an exception thrown by the call
        // itself would fail the test.
        QVERIFY(futureFailed(server.stop()));
    }

    void stopRefusesNewLinksButKeepsOpenOnes()
    {
        WsServer server(_io);
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        const qint64 port = startServer(server);
        const PeerLinkPtr client = connectClient(_io, port);
        QVERIFY(client);
        QTRY_COMPARE(accepted.size(), 1);
        const auto serverLink = accepted.at(0).at(0).value<PeerLinkPtr>();

        const QFuture<void> stopped = server.stop();
        // The attempt below must start only after the stop is complete, or it could still get in.
        QVERIFY(waitForFuture(stopped));
        QVERIFY(!futureFailed(stopped));
        QVERIFY(!connectClient(_io, port));
        QSignalSpy received(client.get(), &PeerLink::binaryMessageReceived);
        // Sent from the server's end, which shows that the accepted link still carries data after
        // its server stopped listening.
        serverLink->sendBinaryMessage("still here");
        QTRY_COMPARE(received.size(), 1);
    }

    void requestsOtherThanUpgradesGet400WithEmptyBody_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("plain GET") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTest::newRow("POST with body") << QByteArray("POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nhi");
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n");
        // The request is copied first because replace() changes the array in place.
        QTest::newRow("upgrade of version 8") << QByteArray(upgradeHead).replace("Version: 13", "Version: 8");
        // More than 20,000 bytes with no blank line at the end, so the server must answer because
        // of the length and can't wait for the head to be complete.
        QTest::newRow("head too long") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a');
    }

    void requestsOtherThanUpgradesGet400WithEmptyBody()
    {
        QFETCH(QByteArray, request);
        WsServer server(_io);
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        const qint64 port = startServer(server);

        RawPeer peer;
        QVERIFY(peer.open(port));
        const QByteArray response = peer.exchange(request);
        QVERIFY2(response.startsWith("HTTP/1.1 400 "), response.constData());
        // Nothing may follow the blank line that ends the head, in keeping with the announced
        // length of 0.
        QVERIFY(response.endsWith("\r\n\r\n"));
        QVERIFY(response.contains("\r\nContent-Length: 0\r\n"));

        // The server keeps serving, and the link it publishes next is the first one.
        QVERIFY(connectClient(_io, port));
        QTRY_COMPARE(accepted.size(), 1);
    }

    void upgradeOnAnyPathIsAcceptedWithThePeersAddress()
    {
        WsServer server(_io);
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        const qint64 port = startServer(server);

        const PeerLinkPtr client = connectClient(_io, port);
        QVERIFY(client);
        RawPeer second;
        QVERIFY(second.open(port, QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(second.exchange(upgradeHead).startsWith("HTTP/1.1 101 "));

        QTRY_COMPARE(accepted.size(), 2);
        // The first client was connected before the second peer opened its socket, so the links
        // are expected in that order.
        const auto firstLink = accepted.at(0).at(0).value<PeerLinkPtr>();
        const auto secondLink = accepted.at(1).at(0).value<PeerLinkPtr>();
        QCOMPARE(server.getIpForSocket(firstLink.get()), QStringLiteral("127.0.0.1"));
        QCOMPARE(server.getIpForSocket(secondLink.get()), QStringLiteral("127.0.0.2"));
        QCOMPARE(secondLink->peerAddress(), QStringLiteral("127.0.0.2"));
        QCOMPARE(server.getIpForSocket(client.get()), QStringLiteral("0.0.0.0"));
        QCOMPARE(server.getIpForSocket(nullptr), QStringLiteral("0.0.0.0"));
    }

    void clientAsksForTheRootWithNoExtras()
    {
        QCOMPARE(
            WsClient::urlFor(QStringLiteral("peer.local"), 50123).toString(), QStringLiteral("ws://peer.local:50123"));

        // A plain TCP server keeps the request as raw bytes and sends no answer until the test
        // writes one.
        QTcpServer capture;
        QVERIFY(capture.listen(QHostAddress::LocalHost, 0));
        const QFuture<PeerLinkPtr> link = WsClient(_io).connect(QStringLiteral("127.0.0.1"), capture.serverPort());
        QTRY_VERIFY(capture.hasPendingConnections());
        QTcpSocket *socket = capture.nextPendingConnection();
        QByteArray head;
        // The macro evaluates its expression again and again, and each round appends only the
        // newly arrived bytes, so a head that comes in pieces is put together.
        QTRY_VERIFY((head += socket->readAll()).contains("\r\n\r\n"));

        // The URL has no path, yet the request line has to name the root.
        QVERIFY2(head.startsWith("GET / HTTP/1.1\r\n"), head.constData());
        QVERIFY(head.contains(QByteArray("\r\nHost: 127.0.0.1:") + QByteArray::number(capture.serverPort())));
        QVERIFY(!head.contains("Sec-WebSocket-Protocol"));
        QVERIFY(!head.contains("Sec-WebSocket-Extensions"));

        // A server that answers with anything but the handshake fails the future.
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        QVERIFY(waitForFuture(link));
        QVERIFY(futureFailed(link));
    }

    void connectingToAClosedPortFails()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // The port is read while the probe still listens, because a closed QTcpServer reports 0.
        // After the close nothing listens on it.
        const quint16 port = probe.serverPort();
        probe.close();
        const QFuture<PeerLinkPtr> link = WsClient(_io).connect(QStringLiteral("127.0.0.1"), port);
        QVERIFY(waitForFuture(link));
        QVERIFY(futureFailed(link));
        // Ports end at 65535. Cut to 16 bits, 70000 would become 4464, so it has to be refused
        // instead of reaching another port.
        QVERIFY(futureFailed(WsClient(_io).connect(QStringLiteral("127.0.0.1"), 70000)));
    }

    void binaryMessagesBothWaysThenCloseEndsNormallyOnBothSides_data()
    {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("server closes") << true;
        QTest::newRow("client closes") << false;
    }

    // Both ends send a large and a small message, in opposite order, before either reads. The
    // close from one end must then complete both.
    void binaryMessagesBothWaysThenCloseEndsNormallyOnBothSides()
    {
        QFETCH(bool, serverCloses);
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        QSignalSpy atClient(client.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy atServer(serverLink.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy clientDone(client.get(), &PeerLink::completed);
        QSignalSpy serverDone(serverLink.get(), &PeerLink::completed);

        QByteArray block(1024 * 1024, '\0');
        // Byte i holds i * 7 modulo 256, so byte 37 is 259 - 256 = 3. Neighbouring bytes differ,
        // so lost or shifted data shows up in the comparison.
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7);
        client->sendBinaryMessage(block);
        client->sendBinaryMessage(QByteArray("\x00\xff", 2));
        serverLink->sendBinaryMessage(QByteArray("reply"));
        serverLink->sendBinaryMessage(block);
        QTRY_COMPARE(atServer.size(), 2);
        QTRY_COMPARE(atClient.size(), 2);
        QCOMPARE(atServer.at(0).at(0).toByteArray(), block);
        QCOMPARE(atServer.at(1).at(0).toByteArray(), QByteArray("\x00\xff", 2));
        QCOMPARE(atClient.at(0).at(0).toByteArray(), QByteArray("reply"));
        QCOMPARE(atClient.at(1).at(0).toByteArray(), block);
        // The messages may be at the peer before the sender's count is brought up to date, so the
        // count is polled and not read once.
        QTRY_COMPARE(client->bytesToWrite(), 0);

        (serverCloses ? serverLink : client)->close();
        // Only one end called close(), yet each has to report its completion exactly once.
        QTRY_COMPARE(clientDone.size(), 1);
        QTRY_COMPARE(serverDone.size(), 1);
        QCOMPARE(clientDone.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Normal);
        QCOMPARE(serverDone.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Normal);
        QVERIFY(client->isCompleted());
    }

    void closeThatSaysWhyEndsSoAtThePeerAndNormallyHere_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<PeerLink::Completion>("atPeer");
        // A receiver that takes links only from some peers.
        QTest::newRow("not allowed") << QStringLiteral("not allowed") << PeerLink::Completion::Refused;
        // A window already serving another link.
        QTest::newRow("busy") << QStringLiteral("busy") << PeerLink::Completion::Busy;
        // The user stopped the file in flight, which only the link's end can do.
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << PeerLink::Completion::Cancelled;
    }

    // A side that ends the link for a reason says it in its close; the peer can tell that from a normal end.
    void closeThatSaysWhyEndsSoAtThePeerAndNormallyHere()
    {
        QFETCH(QString, why);
        QFETCH(PeerLink::Completion, atPeer);
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        QSignalSpy clientDone(client.get(), &PeerLink::completed);
        QSignalSpy serverDone(serverLink.get(), &PeerLink::completed);

        // The row's text picks the call: "cancelled" cancels the transfer, "busy" refuses as busy
        // and anything else refuses as not allowed. A new row with another text would therefore
        // end as not allowed.
        if (why == QStringLiteral("cancelled"))
            serverLink->cancelTransfer();
        else
            serverLink->refuse(why == QStringLiteral("busy") ? PeerLink::Refusal::Busy : PeerLink::Refusal::NotAllowed);
        QTRY_COMPARE(clientDone.size(), 1);
        QTRY_COMPARE(serverDone.size(), 1);
        QCOMPARE(clientDone.at(0).at(0).value<PeerLink::Completion>(), atPeer);
        // The end that gave the reason sees a normal completion; the reason shows only at its
        // peer.
        QCOMPARE(serverDone.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Normal);
    }

    void messagesQueuedTogetherKeepTheirBoundariesAndOrder_data()
    {
        QTest::addColumn<bool>("clientSends");
        // The client masks every frame; the server sends large payloads from their own memory.
        QTest::newRow("client sends") << true;
        QTest::newRow("server sends") << false;
    }

    // Messages queued in one go are written together: each must still arrive whole and alone, in order, whatever its
    // length encoding (7, 16 or 64 bits), whether it is copied beside its header or sent from its own memory, and
    // across the writes a long queue is cut into.
    void messagesQueuedTogetherKeepTheirBoundariesAndOrder()
    {
        QFETCH(bool, clientSends);
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        // The two references name the direction, so the rest of the case reads the same for both
        // rows.
        const PeerLinkPtr &from = clientSends ? client : serverLink;
        const PeerLinkPtr &to = clientSends ? serverLink : client;
        QSignalSpy received(to.get(), &PeerLink::binaryMessageReceived);

        QList<QByteArray> sent;
        // The sizes surround the borders of the length encodings at 125/126 and 65535/65536, and
        // the 4096 mark. An empty message comes first, and a tiny one follows the largest.
        for (const qsizetype size : { 0, 1, 125, 126, 127, 4095, 4096, 4097, 65535, 65536, 65537, 300 * 1024, 2 }) {
            QByteArray message(size, '\0');
            // The pattern starts at a value that depends on the size: for 126 the first bytes are
            // 126 and 139, for 127 they are 127 and 140. A message with a neighbour's content
            // would not match.
            for (qsizetype i = 0; i < size; ++i)
                message[i] = static_cast<char>(i * 13 + size);
            sent << message;
            // A run of texts between the large ones, as a burst of chat lines leaves in the queue.
            for (int i = 0; i < 50; ++i)
                sent << QByteArray::number(size) + ':' + QByteArray::number(i);
        }
        // The event loop gets no turn between these sends, so messages can pile up in the queue.
        for (const QByteArray &message : sent)
            from->sendBinaryMessage(message);

        // Thirteen sizes, each with one large message and 50 texts, make 663 messages. A text such
        // as "126:7" names its place, so a swap is easy to find.
        QTRY_COMPARE(received.size(), sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(received.at(i).at(0).toByteArray(), sent.at(i));
        QTRY_COMPARE(from->bytesToWrite(), 0);
    }

    // The link reads only while a few MiB it delivered are not yet taken back; small messages are given back in
    // batches, and a stream of them much larger than that limit must still flow through, in order.
    void manySmallMessagesBeyondTheReadLimitAllArriveInOrder()
    {
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        // 24,000 messages of 1000 bytes are 24 million bytes, nearly 23 MiB. If delivered messages
        // weren't given back, reading would stop and the count would never be reached.
        constexpr int count = 24000;
        int received = 0;
        bool inOrder = true;
        // A counter is used instead of a spy, which would keep all the messages. Message 7 must be
        // "7" followed by 999 dots, and `inOrder` stays false after the first mismatch.
        connect(serverLink.get(), &PeerLink::binaryMessageReceived, this, [&](const QByteArray &message) {
            inOrder = inOrder && message == QByteArray::number(received).leftJustified(1000, '.');
            ++received;
        });
        for (int i = 0; i < count; ++i)
            client->sendBinaryMessage(QByteArray::number(i).leftJustified(1000, '.'));
        // The loop above only queues the messages; they are counted while this wait runs the event
        // loop, with 30 seconds for the whole stream.
        QTRY_COMPARE_WITH_TIMEOUT(received, count, 30000);
        QVERIFY(inOrder);
    }

    void messagesBeforeAnyListenerAreHeldThenDeliveredBeforeTheEnd()
    {
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        // Only the server's end is watched. A spy on the client's messages would count as a
        // listener, and nothing would be held back.
        QSignalSpy serverDone(serverLink.get(), &PeerLink::completed);
        serverLink->sendBinaryMessage("one");
        serverLink->sendBinaryMessage("two");
        serverLink->close();
        // The client answered the close, so it has read everything, with nobody listening yet.
        QTRY_COMPARE(serverDone.size(), 1);

        // One list takes both signals, so the end is seen in its place after the messages;
        // separate spies would give counts but no order between them.
        QStringList events;
        connect(client.get(), &PeerLink::binaryMessageReceived, this,
            [&events](const QByteArray &message) { events << QString::fromUtf8(message); });
        connect(client.get(), &PeerLink::completed, this, [&events](PeerLink::Completion how) {
            events << (how == PeerLink::Completion::Normal ? QStringLiteral("normal end") : QStringLiteral("error"));
        });
        // The client's link had received its close before these listeners were connected, so it
        // must replay the messages first and the completion last.
        QTRY_COMPARE(
            events, QStringList({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("normal end") }));
    }

    void fileBlocksArriveWholeAndInOrderAmongMessages_data()
    {
        QTest::addColumn<bool>("clientSends");
        QTest::addColumn<bool>("uncached");
        QTest::newRow("client sends") << true << false;
        QTest::newRow("server sends") << false << false;
        QTest::newRow("client sends from the disk") << true << true;
    }
    // The link reads each block itself when its turn comes: from the page cache, or from the disk on the file-read
    // thread. Small blocks share a write with the messages around them, a block larger than the link's buffer goes
    // alone; each arrives as one message, in order, masked by the client and not by the server.
    void fileBlocksArriveWholeAndInOrderAmongMessages()
    {
        QFETCH(bool, clientSends);
        QFETCH(bool, uncached);
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        const PeerLinkPtr &from = clientSends ? client : serverLink;
        const PeerLinkPtr &to = clientSends ? serverLink : client;
        QSignalSpy received(to.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy failed(from.get(), &PeerLink::fileBlockFailed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("blocks.bin"));
        constexpr qint64 size = 4 * 1024 * 1024;
        const auto file = patternFile(path, size, uncached);
        QVERIFY(file);

        QList<QByteArray> sent;
        qint64 offset = 0;
        for (const qint64 block : { 3, 125, 126, 4095, 4097, 1024 * 1024, 1536 * 1024 }) {
            from->sendBinaryMessage(QByteArray::number(block));
            sent << QByteArray::number(block);
            from->sendFileBlock({ file, offset, block, false });
            sent << fileBytes(path, offset, block);
            offset += block;
        }
        from->sendFileBlock({ file, offset, size - offset, true });
        sent << fileBytes(path, offset, size - offset);
        from->sendBinaryMessage("after");
        sent << "after";

        QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 30000);
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(received.at(i).at(0).toByteArray(), sent.at(i));
        QTRY_COMPARE(from->bytesToWrite(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void aBlockThatCannotBeReadWholeEndsTheLink_data()
    {
        QTest::addColumn<bool>("shorter");
        QTest::newRow("the file ends within it") << true;
        QTest::newRow("the file goes on after the last block") << false;
    }
    // The peer would take whatever follows for the rest of the body: the block is not sent, nor anything queued behind
    // it, the link closes, and the sender learns why after everything before the block was written.
    void aBlockThatCannotBeReadWholeEndsTheLink()
    {
        QFETCH(bool, shorter);
        WsServer server(_io);
        const auto [client, serverLink] = openLink(_io, server);
        QVERIFY(client && serverLink);
        QSignalSpy received(serverLink.get(), &PeerLink::binaryMessageReceived);
        QSignalSpy peerDone(serverLink.get(), &PeerLink::completed);
        QSignalSpy done(client.get(), &PeerLink::completed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.bin"));
        const auto file = patternFile(path, 1000);
        QVERIFY(file);
        qint64 writtenAtFailure = -1;
        qint64 written = 0;
        connect(client.get(), &PeerLink::bytesWritten, this, [&written](qint64 bytes) { written += bytes; });
        FileBlockFailure failure;
        connect(client.get(), &PeerLink::fileBlockFailed, this, [&](const FileBlockFailure &why) {
            failure = why;
            writtenAtFailure = written;
        });

        client->sendBinaryMessage("header");
        client->sendFileBlock({ file, 0, 600, false });
        client->sendFileBlock({ file, 600, shorter ? 500 : 300, true });
        client->sendBinaryMessage("next header");

        QTRY_COMPARE(done.size(), 1);
        QTRY_COMPARE(peerDone.size(), 1);
        QCOMPARE(writtenAtFailure, 6 + 600);
        QCOMPARE(failure.kind, shorter ? FileBlockFailure::Kind::Shorter : FileBlockFailure::Kind::Longer);
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("header"));
        QCOMPARE(received.at(1).at(0).toByteArray(), fileBytes(path, 0, 600));
    }

    void connectionDroppedWithoutCloseEndsWithError()
    {
        WsServer server(_io);
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        RawPeer peer;
        QVERIFY(peer.open(startServer(server)));
        // After this handshake the server treats the raw socket as an open link, though nothing on
        // this side speaks WebSocket.
        QVERIFY(peer.exchange(upgradeHead).startsWith("HTTP/1.1 101 "));
        QTRY_COMPARE(accepted.size(), 1);
        const auto serverLink = accepted.at(0).at(0).value<PeerLinkPtr>();
        QSignalSpy done(serverLink.get(), &PeerLink::completed);

        // abort() drops the TCP connection at once, without a close frame, so the server's end
        // can't take this for a normal end.
        peer.socket.abort();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Error);
    }
};

QTEST_MAIN(WsLinkTest)
#include "test_ws_link.moc"

#include "features/transfer_screen/application/receive_worker.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"
#include "support/raw_link_peer.h"
#include "support/reliability_peer.h"
#include "support/transfer_stream_bytes.h"
#include "wire/frame_parser.h"
#include "wire/transfer_frames.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype trickleBytes = 1024 * 1024;
constexpr qsizetype trickleMessage = 1024;

QByteArray fileFrame(const QByteArray &name, const QByteArray &body)
{
    return rawFrame(R"({"type":"file","name":")" + name + R"(","size":)" + QByteArray::number(body.size()) + "}")
        + body;
}

// A server and the link it accepted from a RawLinkPeer.
struct RawLinkAtServer {
    WsServer server { LinkIoThread() };
    RawLinkPeer peer;
    PeerLinkPtr link;

    bool open()
    {
        QSignalSpy accepted(&server, &WsServer::linkAccepted);
        const QFuture<qint64> port = server.start();
        if (!waitForFuture(port) || futureFailed(port) || !peer.connectTo(quint16(port.result())) || !peer.upgrade()
            || !QTest::qWaitFor([&accepted] { return accepted.size() == 1; }))
            return false;
        link = accepted.at(0).at(0).value<PeerLinkPtr>();
        return true;
    }
};

// The counts of the "dropped N text messages" lines logged while it exists, from any thread.
class DroppedTextsLog {
public:
    DroppedTextsLog() { _previous = qInstallMessageHandler(&DroppedTextsLog::_handle); }
    ~DroppedTextsLog() { qInstallMessageHandler(_previous); }

    QList<qint64> counts() const
    {
        const QMutexLocker lock(&_mutex);
        return _counts;
    }

private:
    static void _handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression line(u"^dropped (\\d+) text messages"_s);
        if (const QRegularExpressionMatch match = line.match(message); match.hasMatch()) {
            const QMutexLocker lock(&_mutex);
            _counts.append(match.captured(1).toLongLong());
        }
        _previous(type, context, message);
    }

    static inline QMutex _mutex;
    static inline QList<qint64> _counts;
    static inline QtMessageHandler _previous = nullptr;
};

} // namespace

// A peer that breaks every rule of the transfer stream over a real WebSocket link.
class TestHostilePeer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Text messages, unknown kinds and names with directory parts are survived with nothing written outside the
    // temporary directory; a header length of 0xFFFFFFF0 and the trickle behind it end the receiving, while the link
    // stays up and sending still works.
    void hostileStreamOverWebSocket()
    {
        ReceivingPeer receiver;
        QVERIFY(receiver.port() != 0);
        QWebSocket peer;
        QList<QByteArray> toPeer;
        connect(&peer, &QWebSocket::binaryMessageReceived, this, [&](const QByteArray &bytes) { toPeer << bytes; });
        QSignalSpy connected(&peer, &QWebSocket::connected);
        peer.open(WsClient::urlFor(u"127.0.0.1"_s, receiver.port()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 5000);

        peer.sendTextMessage(u"not part of the stream"_s);
        peer.sendBinaryMessage(rawFrame(R"({"type":"image","name":"../x.png","size":3})"));
        peer.sendBinaryMessage(fileFrame("../escape.txt", "one"));
        peer.sendBinaryMessage(fileFrame("a/../../escape.txt", "two"));
        peer.sendBinaryMessage(fileFrame("/tmp/absolute.txt", "three"));
        peer.sendBinaryMessage(textFrameHead(u"still here"_s).bytes());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.events.size(), 4, 10000);
        QCOMPARE(receiver.events,
            QStringList({ u"file:escape.txt:escape.txt"_s, u"file:escape.txt:escape (1).txt"_s,
                u"file:absolute.txt:absolute.txt"_s, u"text:still here"_s }));

        QSignalSpy arrived(receiver.links().first().get(), &PeerLink::binaryMessageReceived);
        peer.sendBinaryMessage(QByteArray::fromHex("fffffff0"));
        for (qsizetype sent = 0; sent < trickleBytes; sent += trickleMessage)
            peer.sendBinaryMessage(QByteArray(trickleMessage, '{'));
        peer.sendBinaryMessage(fileFrame("late.txt", "late"));
        peer.sendBinaryMessage(textFrameHead(u"too late"_s).bytes());

        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1 + trickleBytes / trickleMessage + 2, 20000);

        // Still up both ways. A report for the late frames could only come after their arrival, which the reply's
        // round trip leaves time for.
        receiver.service().sendText(u"reply"_s);
        QTRY_COMPARE_WITH_TIMEOUT(toPeer.size(), 2, 10000);
        QCOMPARE(toPeer.join(), textFrameHead(u"reply"_s).bytes());
        QVERIFY(!receiver.links().first()->isCompleted());
        QCOMPARE(receiver.events.size(), 4);
        QCOMPARE(receiver.filesUnderRoot(),
            QStringList(
                { u"received"_s, u"received/absolute.txt"_s, u"received/escape (1).txt"_s, u"received/escape.txt"_s }));
    }

    // A flood of text messages costs the receiving side no memory and no line each: none of them reaches the UI
    // thread, and the log counts them in one line a second at most. The link stays up.
    void textMessagesAreDroppedWhereTheyArrive()
    {
        constexpr int floodCount = 100000;
        DroppedTextsLog log;
        RawLinkAtServer end;
        QVERIFY(end.open());
        QSignalSpy texts(end.link.get(), &PeerLink::textMessageReceived);
        QSignalSpy binaries(end.link.get(), &PeerLink::binaryMessageReceived);
        QElapsedTimer clock;
        clock.start();

        const QByteArray text = RawLinkPeer::frame(RawLinkPeer::Opcode::Text, "not part of the stream");
        QVERIFY(end.peer.send(text.repeated(floodCount)));
        QVERIFY(end.peer.send(RawLinkPeer::frame(RawLinkPeer::Opcode::Binary, "after the flood")));
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 20000);
        QCOMPARE(texts.size(), 0);

        const auto dropped = [&log] {
            const QList<qint64> counts = log.counts();
            return std::accumulate(counts.begin(), counts.end(), qint64(0));
        };
        QTRY_COMPARE_WITH_TIMEOUT(dropped(), qint64(floodCount), 5000);
        QVERIFY(log.counts().size() <= 1 + clock.elapsed() / 1000);
        QVERIFY(!end.link->isCompleted());
    }

    // A 16 MiB message in 4 KiB fragments arrives whole (each fragment used to copy all that came before it).
    void messageInManySmallFragmentsArrivesWhole()
    {
        constexpr qsizetype fragment = 4096;
        RawLinkAtServer end;
        QVERIFY(end.open());
        QSignalSpy binaries(end.link.get(), &PeerLink::binaryMessageReceived);

        QByteArray message(16 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < message.size(); ++i)
            message[i] = char(i % 251);
        QByteArray frames;
        for (qsizetype at = 0; at < message.size(); at += fragment) {
            frames += RawLinkPeer::frame(at == 0 ? RawLinkPeer::Opcode::Binary : RawLinkPeer::Opcode::Continuation,
                QByteArrayView(message).sliced(at, fragment), at + fragment == message.size());
        }
        QVERIFY(end.peer.send(frames));
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 30000);
        QCOMPARE(binaries.at(0).at(0).toByteArray(), message);
    }

    // Every way a peer can leave a connection hanging ends with the server's descriptor closed: a request head never
    // finished, a close frame never answered (the link closed by its owner, or let go), a close frame of the peer's
    // own with the connection never ended, and a peer that reads nothing while the link has more to send.
    void connectionsLeftHangingAreClosedAfterADeadline()
    {
        WsServer server { LinkIoThread() };
        QList<PeerLinkPtr> accepted;
        connect(&server, &WsServer::linkAccepted, this, [&accepted](const PeerLinkPtr &link) { accepted << link; });
        const QFuture<qint64> started = server.start();
        QVERIFY(waitForFuture(started));
        const auto port = quint16(started.result());
        RawLinkPeer headless, closedHere, letGo, closedThereButKept, readsNothing;
        QVERIFY(headless.connectTo(port) && headless.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        for (RawLinkPeer *peer : { &closedHere, &letGo, &closedThereButKept, &readsNothing })
            QVERIFY(peer->connectTo(port) && peer->upgrade());
        QTRY_COMPARE(accepted.size(), 4);
        const QHash<quint16, QString> names { { headless.localPort(), u"head never finished"_s },
            { closedHere.localPort(), u"closed here"_s }, { letGo.localPort(), u"let go"_s },
            { closedThereButKept.localPort(), u"closed there but kept"_s },
            { readsNothing.localPort(), u"reads nothing"_s } };
        const auto stillHeld = [&] {
            QStringList held;
            for (const quint16 peerPort : heldServerEnds(port))
                held << names.value(peerPort, u"another"_s);
            held.sort();
            return held;
        };
        QCOMPARE(stillHeld().size(), 5);

        const PeerLinkPtr closedHereLink = accepted.at(0);
        const PeerLinkPtr closedThereLink = accepted.at(2);
        const PeerLinkPtr readsNothingLink = accepted.at(3);
        accepted.clear();
        closedHereLink->close();
        QVERIFY(closedThereButKept.send(RawLinkPeer::frame(RawLinkPeer::Opcode::Close, QByteArray::fromHex("03e8"))));
        for (int block = 0; block < 32; ++block)
            readsNothingLink->sendBinaryMessage(QByteArray(1024 * 1024, 'x'));
        readsNothingLink->close();

        const bool allClosed = QTest::qWaitFor([&] { return stillHeld().isEmpty(); }, 20000);
        QVERIFY2(allClosed, qPrintable(u"still held: "_s + stillHeld().join(u", "_s)));
        for (const PeerLinkPtr &link : { closedHereLink, closedThereLink, readsNothingLink })
            QTRY_VERIFY(link->isCompleted());
    }

    // What the worker holds while a peer trickles bytes behind a header length: after 0xFFFFFFF0 the worker ends and
    // holds nothing; behind the largest accepted length its parse buffer never exceeds that length and the 4 bytes
    // of the field.
    void trickleKeepsWorkerMemoryBounded()
    {
        QTemporaryDir directory;
        ReceiveWorker worker(directory.path());
        QSignalSpy texts(&worker, &ReceiveWorker::textReceived);
        worker.feed(QByteArray::fromHex("fffffff0"));
        qint64 mostQueued = 0;
        for (qsizetype sent = 0; sent < trickleBytes; sent += trickleMessage) {
            worker.feed(QByteArray(trickleMessage, '{'));
            mostQueued = qMax(mostQueued, worker.backlogBytes());
            if (sent % (64 * trickleMessage) == 0)
                QTest::qWait(1);
        }
        QTRY_VERIFY(worker.findChild<QThread *>()->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(worker.backlogBytes(), 0);
        QCOMPARE(texts.size(), 0);
        qInfo("0xFFFFFFF0 then a 1 MiB trickle: at most %lld bytes queued for the worker before it ended, 0 after",
            mostQueued);

        FrameParser parser;
        QByteArray largest(4, Qt::Uninitialized);
        qToBigEndian(maxHeaderLength, largest.data());
        parser.append(largest);
        QVERIFY(std::holds_alternative<Frame::NeedMoreBytes>(parser.next()));
        qsizetype mostHeld = 0;
        const QByteArray piece(64 * 1024, '{');
        Frame::Event event = Frame::NeedMoreBytes {};
        for (qsizetype sent = 0; std::holds_alternative<Frame::NeedMoreBytes>(event); sent += piece.size()) {
            QVERIFY(sent <= qsizetype(maxHeaderLength)); // the header must be decided once it is complete
            parser.append(piece);
            event = parser.next();
            mostHeld = qMax(mostHeld, parser.bufferedBytes());
        }
        QVERIFY(std::holds_alternative<Frame::Malformed>(event));
        QVERIFY(mostHeld <= qsizetype(maxHeaderLength) + 4);
        QCOMPARE(parser.bufferedBytes(), 0);
        qInfo("a %u-byte header trickled in 64 KiB pieces: at most %lld bytes held", maxHeaderLength,
            qlonglong(mostHeld));
    }
};

QTEST_GUILESS_MAIN(TestHostilePeer)
#include "test_hostile_peer.moc"

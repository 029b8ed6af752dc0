#include "features/transfer_screen/application/receive_worker.h"
#include "link/ws_client.h"
#include "support/reliability_peer.h"
#include "support/transfer_stream_bytes.h"
#include "wire/frame_parser.h"
#include "wire/transfer_frames.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype trickleBytes = 1024 * 1024;
constexpr qsizetype trickleMessage = 1024;

QByteArray fileFrame(const QByteArray &name, const QByteArray &body)
{
    return rawFrame(R"({"type":"file","name":")" + name + R"(","size":)" + QByteArray::number(body.size()) + "}")
        + body;
}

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

#include "link/message_buffer.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Writes `bytes` the way Beast reads a message: room prepared, filled, committed, in pieces of at most `piece`.
void readInto(MessageBuffer &buffer, const QByteArray &bytes, qsizetype piece)
{
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype count = std::min(piece, bytes.size() - at);
        const auto room = buffer.prepare(std::size_t(count));
        std::memcpy(room.data(), bytes.constData() + at, std::size_t(count));
        buffer.commit(std::size_t(count));
    }
}

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

} // namespace

class TestMessageBuffer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messagesComeOutWholeAndStayIntactWhileHeld_data()
    {
        QTest::addColumn<qsizetype>("firstSize");
        QTest::addColumn<qsizetype>("secondSize");
        QTest::newRow("file blocks, handed on") << qsizetype(1024 * 1024 + 7) << qsizetype(1024 * 1024);
        QTest::newRow("small messages, copied out") << qsizetype(60) << qsizetype(45);
    }

    // Beast first asks for a small piece (the frame header's read), then for the rest of the message.
    void messagesComeOutWholeAndStayIntactWhileHeld()
    {
        QFETCH(qsizetype, firstSize);
        QFETCH(qsizetype, secondSize);
        MessageBuffer buffer(64 * 1024 * 1024);
        const QByteArray first = pattern(firstSize, 'a');
        const qsizetype head = std::min<qsizetype>(1536, firstSize);
        readInto(buffer, first.first(head), head);
        readInto(buffer, first.sliced(head), 300 * 1024);
        const QByteArray firstTaken = buffer.take();
        QCOMPARE(firstTaken, first);
        QCOMPARE(buffer.size(), std::size_t(0));

        // The next message must not land in memory the first one's holder still reads.
        const QByteArray second = pattern(secondSize, 'x');
        readInto(buffer, second, 64 * 1024);
        QCOMPARE(buffer.take(), second);
        QCOMPARE(firstTaken, first);
    }

    void emptyMessage()
    {
        MessageBuffer buffer(16);
        QCOMPARE(buffer.take(), QByteArray());
    }

    void refusesMoreThanItsLimit()
    {
        MessageBuffer buffer(1000);
        readInto(buffer, pattern(600, 'a'), 600);
        QVERIFY_THROWS_EXCEPTION(std::length_error, buffer.prepare(401));
        QCOMPARE(buffer.prepare(400).size(), std::size_t(400));
    }

    void consumeDropsBytesFromTheFront()
    {
        MessageBuffer buffer(1000);
        readInto(buffer, "abcdef", 6);
        buffer.consume(2);
        QCOMPARE(buffer.size(), std::size_t(4));
        QCOMPARE(buffer.take(), "cdef");
    }
};

QTEST_GUILESS_MAIN(TestMessageBuffer)
#include "test_message_buffer.moc"

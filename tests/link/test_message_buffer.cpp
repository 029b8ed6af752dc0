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

    // A message sent as many small fragments: the buffer grows geometrically, so it is copied a few times rather than
    // once per fragment (4,096 times for 16 MiB in 4 KiB fragments), and never beyond its limit.
    void manySmallFragmentsGrowTheBufferInFewSteps_data()
    {
        QTest::addColumn<qsizetype>("messageSize");
        QTest::addColumn<std::size_t>("maxSize");
        QTest::newRow("16 MiB, limit far above") << qsizetype(16 * 1024 * 1024) << std::size_t(64 * 1024 * 1024);
        QTest::newRow("up to the limit") << qsizetype(10 * 1024 * 1024 + 4096) << std::size_t(10 * 1024 * 1024 + 4096);
    }

    void manySmallFragmentsGrowTheBufferInFewSteps()
    {
        QFETCH(qsizetype, messageSize);
        QFETCH(std::size_t, maxSize);
        constexpr qsizetype fragment = 4096;
        MessageBuffer buffer(maxSize);
        const QByteArray message = pattern(messageSize, 'f');
        int growthSteps = 0;
        for (qsizetype at = 0; at < message.size(); at += fragment) {
            const std::size_t capacityBefore = buffer.capacity();
            readInto(buffer, message.sliced(at, fragment), fragment);
            growthSteps += buffer.capacity() != capacityBefore ? 1 : 0;
            QVERIFY(buffer.capacity() <= maxSize);
        }
        // Doubling from one fragment to the whole message, and a step to the limit.
        QVERIFY2(growthSteps <= 14, qPrintable(QString::number(growthSteps)));
        QCOMPARE(buffer.take(), message);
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

#include "common/byte_array_pool.h"

#include <QTest>
#include <QThread>

namespace {

constexpr qsizetype mib = 1024 * 1024;

// Where an array's bytes are. As a plain pointer: QCOMPARE would compare two char pointers as strings.
const void *memoryOf(const QByteArray &array)
{
    return array.constData();
}

} // namespace

class TestByteArrayPool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The memory of a handed-out block comes back only once nobody else holds it: reusing it earlier would overwrite
    // a block the link or the receive worker is still reading.
    void reusesMemoryOnlyAfterEveryOtherHolderLetGo()
    {
        ByteArrayPool pool(4, mib);
        QByteArray sent = pool.acquire(mib);
        sent.fill('a');
        const void *memory = memoryOf(sent);
        pool.keep(sent);

        QByteArray whileHeld = pool.acquire(mib);
        QVERIFY(memoryOf(whileHeld) != memory);
        QCOMPARE(sent, QByteArray(mib, 'a'));

        sent = QByteArray();
        const QByteArray reused = pool.acquire(mib / 2);
        QCOMPARE(memoryOf(reused), memory);
        QCOMPARE(reused.size(), mib / 2);
    }

    // Holders on other threads (the link's I/O thread, the receive worker) let go there.
    void reusesMemoryReleasedOnAnotherThread()
    {
        ByteArrayPool pool(4, mib);
        QByteArray block = pool.acquire(mib);
        const void *memory = memoryOf(block);
        pool.keep(block);
        QThread *reader = QThread::create([held = std::move(block)]() mutable { held = QByteArray(); });
        reader->start();
        QVERIFY(reader->wait());
        delete reader;
        QCOMPARE(memoryOf(pool.acquire(mib)), memory);
    }

    // Of several free arrays the one kept last comes back first: its bytes were the last to pass through a cache, so a
    // reader thread filling it again writes to memory it still has close by.
    void reusesTheArrayKeptLastFirst()
    {
        ByteArrayPool pool(4, mib);
        QByteArray first = pool.acquire(mib);
        QByteArray second = pool.acquire(mib);
        const void *secondMemory = memoryOf(second);
        pool.keep(first);
        pool.keep(second);
        first = QByteArray();
        second = QByteArray();
        QCOMPARE(memoryOf(pool.acquire(mib)), secondMemory);
    }

    void allocatesExactlyTheSizeAskedFor()
    {
        ByteArrayPool pool(4, mib);
        const QByteArray block = pool.acquire(mib);
        QCOMPARE(block.size(), mib);
        // Plain growth would round up to the next power of two: twice the memory per block in flight.
        QVERIFY(block.capacity() < mib + 4096);
    }

    // A kept array too small for a request stays kept for a later, smaller one.
    void reusesOnlyKeptArraysWithRoom()
    {
        ByteArrayPool pool(2, mib);
        QByteArray small = pool.acquire(1000);
        const void *smallMemory = memoryOf(small);
        pool.keep(small);
        small = QByteArray();
        QVERIFY(memoryOf(pool.acquire(mib)) != smallMemory);
        QCOMPARE(memoryOf(pool.acquire(500)), smallMemory);
    }

    // What the pool holds is bounded: arrays over the size limit are not kept, and the oldest goes beyond the count.
    void keepsAtMostItsLimits()
    {
        ByteArrayPool pool(2, mib);
        const QByteArray tooLarge = pool.acquire(2 * mib);
        pool.keep(tooLarge);
        QVERIFY(tooLarge.isDetached());

        const QByteArray blocks[3] = { pool.acquire(100), pool.acquire(100), pool.acquire(100) };
        for (const QByteArray &block : blocks)
            pool.keep(block);
        QVERIFY(blocks[0].isDetached());
        QVERIFY(!blocks[1].isDetached());
        QVERIFY(!blocks[2].isDetached());
    }
};

QTEST_GUILESS_MAIN(TestByteArrayPool)
#include "test_byte_array_pool.moc"

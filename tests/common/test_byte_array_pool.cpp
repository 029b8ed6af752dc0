#include "common/byte_array_pool.h"

#include <QTest>
#include <QThread>

namespace {

constexpr qsizetype mib = 1024 * 1024;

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
        const char *memory = sent.constData();
        pool.keep(sent);

        QByteArray whileHeld = pool.acquire(mib);
        QVERIFY(whileHeld.constData() != memory);
        QCOMPARE(sent, QByteArray(mib, 'a'));

        sent = QByteArray();
        const QByteArray reused = pool.acquire(mib / 2);
        QCOMPARE(reused.constData(), memory);
        QCOMPARE(reused.size(), mib / 2);
    }

    // Holders on other threads (the link's I/O thread, the receive worker) let go there.
    void reusesMemoryReleasedOnAnotherThread()
    {
        ByteArrayPool pool(4, mib);
        QByteArray block = pool.acquire(mib);
        const char *memory = block.constData();
        pool.keep(block);
        QThread *reader = QThread::create([held = std::move(block)]() mutable { held = QByteArray(); });
        reader->start();
        QVERIFY(reader->wait());
        delete reader;
        QCOMPARE(pool.acquire(mib).constData(), memory);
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
        const char *smallMemory = small.constData();
        pool.keep(small);
        small = QByteArray();
        QVERIFY(pool.acquire(mib).constData() != smallMemory);
        QCOMPARE(pool.acquire(500).constData(), smallMemory);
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

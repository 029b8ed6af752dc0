/*
 * Checks FileBlockRead against real files in a temporary directory, with the bytes read compared
 * to a known pattern. Each test writes or picks a path, opens it as a shared descriptor, points a
 * read at a caller-owned buffer and drives it with go(). The outcome is then one of three: done,
 * failed with a kind, or stopped because it would have to wait.
 */
#include "link/file_block.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The values repeat only every 256 bytes, so a block read from the wrong offset shows: byte 0 is
// 3, while byte 1000 is 7003 mod 256 = 91.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Null if the path can't be opened, so callers verify the result before they build a read on it.
std::shared_ptr<const OwnedDescriptor> openForReading(const QString &path)
{
    const OwnedDescriptor opened(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return opened.get() < 0 ? nullptr : FileBlock::duplicate(opened.get());
}

} // namespace

class FileBlockTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString _file(const QByteArray &bytes)
    {
        const QString path = _dir.filePath(QString::number(qHash(bytes)) + QStringLiteral(".bin"));
        QFile file(path);
        // The empty path returned on failure can't be opened either, so a failed write surfaces as
        // a null descriptor in the test.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void aBlockIsReadWholeOrSaysWhyNot_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("last");
        // -1: read whole.
        QTest::addColumn<int>("failure");
        QTest::newRow("the whole file") << qint64(3000) << qint64(0) << qint64(3000) << true << -1;
        QTest::newRow("a middle block") << qint64(3000) << qint64(1000) << qint64(1000) << false << -1;
        QTest::newRow("an empty last block at the end") << qint64(3000) << qint64(3000) << qint64(0) << true << -1;
        // Only 1000 of the 2000 bytes asked for exist past offset 2000.
        QTest::newRow("the file ends within the block")
            << qint64(3000) << qint64(2000) << qint64(2000) << false << int(FileBlockFailure::Kind::Shorter);
        // One byte, at offset 2999, is left over; it counts as a failure only because the block is
        // marked last, unlike the middle block above.
        QTest::newRow("the file goes on after its last block")
            << qint64(3000) << qint64(0) << qint64(2999) << true << int(FileBlockFailure::Kind::Longer);
    }
    void aBlockIsReadWholeOrSaysWhyNot()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, offset);
        QFETCH(qint64, size);
        QFETCH(bool, last);
        QFETCH(int, failure);
        const QByteArray content = pattern(fileSize);
        const auto file = openForReading(_file(content));
        QVERIFY(file);

        QByteArray into(size, '\0');
        FileBlockRead read({ file, offset, size, last }, into.data());
        read.go(true);

        QVERIFY(!read.wouldWait());
        if (failure < 0) {
            QVERIFY(read.isDone());
            QCOMPARE(into, content.mid(offset, size));
        } else {
            QVERIFY(read.failure());
            QCOMPARE(int(read.failure()->kind), failure);
        }
    }

    void aFileThatCannotBeReadSaysWhy()
    {
        // A directory opens read-only without error, and it is reading from it that fails.
        const auto directory = openForReading(_dir.path());
        QVERIFY(directory);
        char into[16];
        FileBlockRead read({ directory, 0, sizeof into, true }, into);
        read.go(true);
        QVERIFY(read.failure());
        QCOMPARE(read.failure()->kind, FileBlockFailure::Kind::Unreadable);
        QVERIFY(!read.failure()->error.isEmpty());
    }

    // A read that may not wait stops where the page cache ends, and the read that may goes on from there to the same
    // bytes.
    void aReadStoppedAtTheCacheGoesOnFromThere()
    {
        const QByteArray content = pattern(256 * 1024);
        const QString path = _file(content);
        const auto file = openForReading(path);
        QVERIFY(file);
        // Written back and dropped from the cache.
        QVERIFY(::fdatasync(file->get()) == 0 || errno == EINVAL);
        // Dirty pages would survive this advice, hence the sync first. The call returns its error
        // number directly.
        QCOMPARE(::posix_fadvise(file->get(), 0, 0, POSIX_FADV_DONTNEED), 0);

        QByteArray into(content.size(), '\0');
        FileBlockRead read({ file, 0, content.size(), true }, into.data());
        read.go(false);
        // A read completed from the cache leaves nothing to resume, so the rest would prove
        // nothing.
        if (!read.wouldWait())
            QSKIP("this file system kept the file in the page cache");
        read.go(true);
        QVERIFY(read.isDone());
        QCOMPARE(into, content);
    }
};

QTEST_GUILESS_MAIN(FileBlockTest)
#include "test_file_block.moc"

/*
 * Feeds a worker a byte stream of text and file frames while its directory sits on a 1 MiB tmpfs
 * that either fills up or is mounted read-only. The setup step moves the process into a private
 * mount namespace first, and each data row then supplies mount flags, frames and the exact reports
 * expected. A row passes when the worker's thread finishes by itself, nothing after the failing
 * file is reported, and no backlog remains.
 */
#include "features/transfer_screen/application/receive_worker.h"
#include "support/transfer_stream_bytes.h"
#include "wire/transfer_frames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype messageSize = 64 * 1024;

QByteArray filled(qsizetype size, char byte)
{
    return QByteArray(size, byte);
}

// The head announces the body's exact length, so frames can be joined back to back into one
// stream.
QByteArray fileFrame(const QString &name, const QByteArray &body)
{
    return fileFrameHead(name, body.size()).bytes() + body;
}

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// The worker's temporary directory on a tiny or read-only file system of this test's own: the worker ends as on any
// unwritable file, and what it reported before stays complete.
class TestTemporaryDirectoryFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must run before a worker exists: unshare acts on the calling thread, and threads started
    // later inherit its namespace. A skip here skips the data rows too.
    void initTestCase()
    {
        // A mount namespace of this process alone, so the mounts below vanish with it whatever happens.
        if (::unshare(CLONE_NEWNS) != 0)
            QSKIP(qPrintable(u"needs root (run through scripts/isolated.sh): unshare: "_s + lastSystemError()));
        // A new namespace can start with shared mounts; without making them private recursively,
        // the tmpfs mounts could propagate back to the host.
        QVERIFY2(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, qPrintable(lastSystemError()));
    }

    void unwritableDirectoryEndsWorkerKeepingEarlierReports_data()
    {
        QTest::addColumn<unsigned long>("mountFlags");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QStringList>("reports");

        const QByteArray kept = filled(300 * 1024, 'k');
        const QByteArray text = textFrameHead(u"before"_s).bytes();
        const QByteArray after = textFrameHead(u"after"_s).bytes();
        // The 300 KiB file fits in 1 MiB and is reported; the 2 MiB one cannot fit, so neither it
        // nor the text behind it is expected.
        QTest::newRow("fills up") << 0UL
                                  << QList<QByteArray> { text, fileFrame(u"kept.bin"_s, kept),
                                         fileFrame(u"big.bin"_s, filled(2 * 1024 * 1024, 'b')), after }
                                  << QStringList { u"text:before"_s, u"file:kept.bin"_s };
        // The cast keeps the value's type equal to the column's, which QTest checks. Text needs no
        // disk and still arrives, but the first file already fails.
        QTest::newRow("read-only") << static_cast<unsigned long>(MS_RDONLY)
                                   << QList<QByteArray> { text, fileFrame(u"a.bin"_s, kept), after }
                                   << QStringList { u"text:before"_s };
    }
    void unwritableDirectoryEndsWorkerKeepingEarlierReports()
    {
        QFETCH(unsigned long, mountFlags);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QStringList, reports);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QByteArray mountPoint = QFile::encodeName(directory.path());
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", mountFlags, "size=1m,mode=0700") == 0,
            qPrintable(lastSystemError()));
        // Declared after the directory and before the worker, so on every return the worker is
        // destroyed first, then the mount is detached, then the directory is removed.
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

        ReceiveWorker worker(directory.path());
        QStringList received;
        QStringList paths;
        connect(
            &worker, &ReceiveWorker::textReceived, this, [&](const QString &text) { received << "text:"_L1 + text; });
        connect(&worker, &ReceiveWorker::fileReceived, this, [&](const QString &name, const QString &path) {
            received << "file:"_L1 + name;
            paths << path;
        });
        for (const QByteArray &message : messagesOf(frames.join(), messageSize))
            worker.feed(message);

        QThread *thread = worker.findChild<QThread *>();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 20000);
        QCoreApplication::processEvents(); // delivers what the worker reported before it ended
        QCOMPARE(received, reports);
        // Messages fed after the worker gave up must not stay counted as waiting.
        QCOMPARE(worker.backlogBytes(), 0);
        for (const QString &path : std::as_const(paths)) { // a file reported before the fault is complete
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), filled(300 * 1024, 'k'));
        }
    }
};

QTEST_GUILESS_MAIN(TestTemporaryDirectoryFaults)
#include "test_temporary_directory_faults.moc"

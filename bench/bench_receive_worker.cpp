// Feeds a 1 GiB file frame to the receive worker in 64 KiB messages, as a link would, and prints the throughput and
// the process's peak resident memory before and after: the parse buffer holds at most one message, so the peak must
// stay flat. The feeder pauses while more than a few MiB wait in the worker's queue, as the transfer service does.

#include "features/transfer_screen/application/receive_worker.h"
#include "wire/transfer_frames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 fileSize = qint64(1) << 30;
constexpr qsizetype messageSize = 64 * 1024;
constexpr qint64 maxBacklog = 4 * 1024 * 1024;

// Peak resident set size of this process in KiB (VmHWM), or -1 when unknown.
qint64 peakResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    ReceiveWorker worker(directory.path());
    QString receivedPath;
    QEventLoop done;
    QObject::connect(&worker, &ReceiveWorker::fileReceived, &done, [&](const QString &, const QString &path) {
        receivedPath = path;
        done.quit();
    });

    const QByteArray pattern(messageSize, 'x');
    const qint64 peakBefore = peakResidentKiB();
    qint64 largestBacklog = 0;
    QElapsedTimer timer;
    timer.start();

    worker.feed(fileFrameHead(u"big.bin"_s, fileSize).bytes());
    for (qint64 sent = 0; sent < fileSize; sent += messageSize) {
        while (worker.backlogBytes() > maxBacklog)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A fresh buffer per message, like each message read from a socket.
        worker.feed(QByteArray(pattern.constData(), pattern.size()));
        largestBacklog = qMax(largestBacklog, worker.backlogBytes());
    }
    done.exec();

    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("file of %lld MiB in %lld-KiB messages: %.2f s, %.1f MB/s\n", fileSize >> 20, qint64(messageSize >> 10),
        seconds, double(fileSize) / 1e6 / seconds);
    std::printf("received file size: %lld bytes\n", QFileInfo(receivedPath).size());
    std::printf("largest backlog: %lld KiB\n", largestBacklog >> 10);
    std::printf("peak RSS (VmHWM) before: %lld KiB, after: %lld KiB\n", peakBefore, peakResidentKiB());
    return QFileInfo(receivedPath).size() == fileSize ? 0 : 1;
}

/*
 * Reads clocks, getrusage and /proc text and turns them into plain numbers. Both status readers
 * share one line parser and differ in how they get the text: one opens the file on each call, the
 * other rereads a descriptor it keeps. Memory and load figures fall back to -1, the CPU time of
 * another process to 0.
 */
#include "measure/process_figures.h"

#include <QFile>
#include <QList>

#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

qint64 fieldKiB(const QByteArray &status, QByteArrayView field)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon check stops a field from matching a longer name it begins. "VmRSS:  5120 kB"
        // gives 5120.
        if (line.startsWith(field) && line.size() > field.size() && line[field.size()] == ':')
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 statusKiB(const QString &pid, QByteArrayView field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    return status.open(QIODevice::ReadOnly) ? fieldKiB(status.readAll(), field) : -1;
}

OwnStatus::OwnStatus()
    : _fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC))
{ }

OwnStatus::~OwnStatus()
{
    if (_fd >= 0)
        close(_fd);
}

qint64 OwnStatus::kiB(QByteArrayView field) const
{
    // The whole file is a few KiB; read from its start each time.
    QByteArray status(16384, Qt::Uninitialized);
    // pread leaves the file offset alone, so threads can share the descriptor. If the open failed,
    // it fails as well and the result is -1.
    const ssize_t got = pread(_fd, status.data(), size_t(status.size()), 0);
    return got > 0 ? fieldKiB(status.first(got), field) : -1;
}

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

double processCpuSeconds(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which ends with the last ')'; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The list starts at field 3, so index 11 is field 14. With 100 ticks per second, 250 + 50
    // ticks are 3 seconds.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    QFile load(u"/proc/loadavg"_s);
    bool ok = false;
    const double average = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0).toDouble(&ok) : 0;
    // ok stays false when the file can't be opened, so that case gives -1 as well.
    return ok ? average : -1;
}

QString loadAverageText()
{
    return u"load average %1 on %2 CPUs"_s.arg(QString::number(loadAverage(), 'f', 2))
        .arg(sysconf(_SC_NPROCESSORS_ONLN));
}

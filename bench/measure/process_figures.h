#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/resource.h>
#include <sys/types.h>

// Figures a bench takes of a process, from the kernel's clocks and /proc.

// CLOCK_MONOTONIC in nanoseconds: comparable between the processes of one machine.
qint64 monotonicNs();
// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"), or -1.
qint64 statusKiB(const QString &pid, QByteArrayView field);

// This process's /proc/self/status, opened once: it can still be read when the process has run out of descriptors.
class OwnStatus {
public:
    OwnStatus();
    OwnStatus(const OwnStatus &) = delete;
    OwnStatus &operator=(const OwnStatus &) = delete;
    ~OwnStatus();

    // As statusKiB; any thread.
    qint64 kiB(QByteArrayView field) const;

private:
    int _fd;
};
// The user and system CPU seconds of `usage`.
double cpuSeconds(const rusage &usage);
// CPU seconds (user and system, all threads) of this process so far.
double ownCpuSeconds();
// CPU seconds of another process so far, from /proc/<pid>/stat.
double processCpuSeconds(pid_t pid);
// The one-minute load average, or -1.
double loadAverage();
// "load average 1.29 on 2 CPUs", for the heading of a table.
QString loadAverageText();

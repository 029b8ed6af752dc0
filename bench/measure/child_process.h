#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>

// What a process of a bench reports on one line of its output: "result key=value ...". Values hold no spaces.
using Report = QMap<QString, QString>;

// Writes `report` as that line and flushes it.
void printReport(const Report &report, FILE *to = stdout);

// Runs `command` (found on PATH) with `stream` as its stdin or stdout (`target`: STDIN_FILENO or STDOUT_FILENO) and
// waits for its end: its rusage (CPU, ru_maxrss), or nothing when it could not start or did not exit with 0.
std::optional<rusage> runWithStream(const QStringList &command, int stream, int target);

// A child process (found on PATH) whose stdout this process reads line by line and whose stdin it may write; the
// child inherits this process's environment and stderr. Destroying it kills the child (SIGKILL) and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(const QStringList &command);
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    pid_t pid() const { return _pid; }

    // The next line starting with `prefix` (the prefix removed), or nothing once the child closed its output.
    std::optional<QString> lineStartingWith(const QString &prefix);
    // The child's next "result ..." line.
    std::optional<Report> report();
    // Writes one line to the child's stdin; false once the child no longer reads it. Ignores SIGPIPE in this process
    // from then on.
    bool writeLine(const QByteArray &line);
    // Waits for the end; its rusage (CPU, ru_maxrss) covers the whole process.
    rusage wait();

private:
    pid_t _pid = -1;
    FILE *_out = nullptr;
    int _in = -1;
};

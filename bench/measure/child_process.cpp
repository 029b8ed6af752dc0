/*
 * Runs other programs through posix_spawnp and brings back their exit figures and one-line
 * reports. A report travels as text: the reporting process prints a map as one line, and the
 * process holding the pipe skips lines until it finds one and splits it into a map again. Reaping
 * with wait4 yields the resource usage, so a pid is given up once it has been waited for.
 */
#include "measure/child_process.h"

#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

void printReport(const Report &report, FILE *to)
{
    QString line = u"result"_s;
    // QMap iterates in key order, so rss=20 and cpu=3 are printed as "result cpu=3 rss=20".
    for (auto it = report.begin(); it != report.end(); ++it)
        line += u" %1=%2"_s.arg(it.key(), it.value());
    std::fprintf(to, "%s\n", line.toUtf8().constData());
    std::fflush(to);
}

namespace {

// Starts `command` (found on PATH) with `actions`; its pid, or -1.
pid_t spawn(const QStringList &command, const posix_spawn_file_actions_t &actions)
{
    // Owns the bytes that argv points into, so it must live until posix_spawnp returns.
    std::vector<QByteArray> storage;
    for (const QString &argument : command)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

} // namespace

std::optional<rusage> runWithStream(const QStringList &command, int stream, int target)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stream, target);
    const pid_t pid = spawn(command, actions);
    posix_spawn_file_actions_destroy(&actions);
    rusage usage {};
    int status = 0;
    // The pid test comes first: wait4 with -1 would wait for any child of this process. Death by a
    // signal also gives nothing.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return usage;
}

ChildProcess::ChildProcess(const QStringList &command)
{
    int fromChild[2];
    int toChild[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies dup2 makes
    // lack that flag and stay open.
    if (pipe2(fromChild, O_CLOEXEC) != 0 || pipe2(toChild, O_CLOEXEC) != 0)
        qFatal("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    _pid = spawn(command, actions);
    if (_pid < 0)
        qFatal("cannot start %s", qPrintable(command.value(0)));
    posix_spawn_file_actions_destroy(&actions);
    // While this process held its own copy of the write end, reading _out would never reach end of
    // file.
    close(fromChild[1]);
    close(toChild[0]);
    _out = fdopen(fromChild[0], "r");
    _in = toChild[1];
}

ChildProcess::~ChildProcess()
{
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        wait();
    }
    close(_in);
    std::fclose(_out);
}

std::optional<QString> ChildProcess::lineStartingWith(const QString &prefix)
{
    char *line = nullptr;
    size_t capacity = 0;
    std::optional<QString> found;
    while (!found && getline(&line, &capacity, _out) >= 0) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0)
            found = text.mid(at + prefix.size()).trimmed();
    }
    std::free(line);
    return found;
}

std::optional<Report> ChildProcess::report()
{
    const std::optional<QString> line = lineStartingWith(u"result "_s);
    if (!line)
        return std::nullopt;
    Report report;
    // "cpu=1.5 opt=a=b" gives cpu → 1.5 and opt → a=b, since the value is everything after the
    // first '='.
    for (const QString &pair : line->split(u' ', Qt::SkipEmptyParts))
        report.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return report;
}

bool ChildProcess::writeLine(const QByteArray &line)
{
    // A child that has ended must not take this process down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray bytes = line + '\n';
    // A partial write counts as failure too.
    return ::write(_in, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

rusage ChildProcess::wait()
{
    rusage usage {};
    int status = 0;
    if (_pid > 0)
        wait4(_pid, &status, 0, &usage);
    // Makes a second call return zeros and stops the destructor from killing a pid the kernel may
    // have reused.
    _pid = -1;
    return usage;
}

// Transfers a file of random bytes between two processes over loopback and prints one table of figures measured side
// by side in the same run, so machine noise cancels in the ratios:
//   - through our link in both directions (the side that opened the link sending, and the side that accepted it),
//     from the first byte sent to the receiver's file report;
//   - a plain TCP copy written here (1 MiB reads and sends, 64 KiB receives and writes), the reference of every ratio;
//   - the same file moved by the kernel alone (sendfile and splice), the machine's limit on this path;
//   - an HTTP download of the same file (python3 -m http.server and curl -o);
//   - the tavrin program's `send` to its `receive --once`, whole processes (their CPU and peak RSS include start-up).
// Then 2,000 files of 16 KiB sent at once (sendFiles, as the files tab does with what the user picked) through our
// link, beside tar over a plain TCP connection unpacked on the other side; the receiving controller's burst of 100,000
// text frames; and start-up to the first frame (bench_startup). For each: MB/s (files/s), ratio to the TCP copy (to
// tar), CPU seconds per GiB (also as a multiple of the copy's), peak RSS and peak minus idle RSS of each side, the
// largest lateness of a 10 ms timer on each side's UI thread, and whether the received file's SHA-1 matches (for many
// files, the SHA-1 of all their bytes in the order of their names).
//
// Usage: bench_transfer [SIZE_MIB...] [--rounds N] [--work DIR]
// Default sizes 1024 4096 MiB, 6 rounds so that each method goes first once (the table shows the round of median
// throughput, with each side's median CPU and the worst memory and lateness of all rounds), DIR the system temp dir.
// The roles below the first argument ("link-server", "link-client", "tcp-receive", "tcp-send", "limit-receive",
// "limit-send", "tar-receive", "tar-send") are the two ends, run by the table process itself. Run it only inside
// ./scripts/isolated.sh (see scripts/bench.sh).

#include "common/async.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/file_dialogs.h"
#include "platform/preference_store.h"
#include "platform/qt/standard_path_provider.h"

#include "measure/child_process.h"
#include "measure/process_figures.h"
#include "measure/timer_gap_probe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 blockSize = 1024 * 1024;
// The plain TCP copy's receive buffer.
constexpr qint64 receiveSliceSize = 64 * 1024;
// An end that has not finished by then is stuck; the table shows the row as failed.
constexpr int roleTimeLimitSeconds = 900;
// Start-up is the median of this many launches.
constexpr int startupRuns = 5;
// Above this load average (one minute, before a size or the burst) other work decides the figures: no verdict.
constexpr double verdictLoadLimit = 1.5;
// How long a table waits at most for the load average to fall to that limit before it starts.
constexpr int loadSettleLimitSeconds = 180;
// The link's goals against the ordinary TCP copy: both directions at least this fast, a sender spending at most this
// multiple of the copy's sender CPU.
constexpr double speedGoal = 0.9;
constexpr double senderCpuGoal = 1.5;
// The burst's goals: every text in the receiver's transcript in less than this, its UI thread never later than this.
constexpr double burstGoalSeconds = 1;
constexpr double burstLatenessGoalMs = 20;
// Many small files picked at once: this many, of this size, each of its own random bytes.
constexpr int smallFileCount = 2000;
constexpr qint64 smallFileSize = 16 * 1024;
// Their goals: the link at least this fraction of tar's files per second over plain TCP, neither side's UI thread
// later than this.
constexpr double smallFilesSpeedGoal = 0.5;
constexpr double smallFilesLatenessGoalMs = 50;

// splitmix64: fast and incompressible, which is all a transfer bench needs.
class RandomBytes {
public:
    explicit RandomBytes(quint64 seed)
        : _state(seed)
    { }

    void fill(std::vector<quint64> &words)
    {
        for (quint64 &word : words) {
            quint64 z = (_state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

private:
    quint64 _state;
};

// The files directly in `directory`, in the order of their names.
QStringList filesIn(const QString &directory)
{
    QStringList paths;
    for (const QFileInfo &file : QDir(directory).entryInfoList(QDir::Files, QDir::Name))
        paths << file.absoluteFilePath();
    return paths;
}

// The one-minute load average once it has fallen to the verdict's limit, or once it stops falling, or after
// loadSettleLimitSeconds. The bench's own previous table keeps it high for a minute or two after it ends (it decays by
// about a sixth every ten seconds), which alone denied the later tables a verdict; a load that holds is other work's.
double settledLoadAverage()
{
    constexpr int stepSeconds = 10;
    constexpr double stillFalling = 0.95;
    QElapsedTimer waited;
    waited.start();
    double load = loadAverage();
    while (load > verdictLoadLimit && waited.elapsed() < loadSettleLimitSeconds * 1000) {
        QThread::sleep(stepSeconds);
        const double before = std::exchange(load, loadAverage());
        if (load > before * stillFalling)
            break;
    }
    if (waited.elapsed() >= 1000)
        std::printf("\n(waited %lld s for the load average to settle)\n", waited.elapsed() / 1000);
    return load;
}

// SHA-1 of the bytes of `paths` one after the other; empty when one cannot be read. For one file, that file's SHA-1.
QByteArray sha1Of(const QStringList &paths)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return {};
    }
    return hash.result();
}

// Measures one end from the start of its transfer: CPU, idle and peak RSS, and the UI thread's timer lateness.
class EndProbe {
public:
    void start()
    {
        _idleKiB = statusKiB(u"self"_s, "VmRSS");
        _cpuAtStart = ownCpuSeconds();
        _uiTimer.start();
    }

    Report finish() const
    {
        const qint64 latenessNs = _uiTimer.longestGapNs() - qint64(TimerGapProbe::tickMs) * 1000000;
        return {
            { u"cpu"_s, QString::number(ownCpuSeconds() - _cpuAtStart, 'f', 2) },
            { u"idleKiB"_s, QString::number(_idleKiB) },
            { u"peakKiB"_s, QString::number(statusKiB(u"self"_s, "VmHWM")) },
            { u"lateMs"_s, QString::number(double(latenessNs) / 1e6, 'f', 1) },
        };
    }

private:
    TimerGapProbe _uiTimer;
    qint64 _idleKiB = 0;
    double _cpuAtStart = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The two ends of a transfer through our link.

// Nobody picks anything in a benchmark.
class NoDialogs : public FilePicker, public FileSelector {
public:
    QFuture<std::optional<QStringList>> pickFilesToOpen() override
    {
        return Async::ready(std::optional<QStringList>());
    }
    QFuture<std::optional<QString>> pickSaveLocation(const QString &, const FileTypeGroup &) override
    {
        return Async::ready(std::optional<QString>());
    }
};

// One end of the link with its own TransferService, as the app has: the receive worker writes into `directory`.
class ServiceEnd : public QObject {
public:
    ServiceEnd(PeerLinkPtr link, const QString &directory)
        : _link(std::move(link))
        , _paths(directory)
        , _service(_paths, _dialogs, _dialogs)
    {
        _service.connect(_link);
    }

protected:
    PeerLinkPtr _link;
    StandardPathProvider _paths;
    NoDialogs _dialogs;
    TransferService _service;
    EndProbe _probe;
};

// A sending end: measures from construction and reports once the receiver has closed the link. It receives nothing,
// so its temporary directory is the system's.
class SendingEnd : public ServiceEnd {
public:
    explicit SendingEnd(PeerLinkPtr link)
        : ServiceEnd(std::move(link), QDir::tempPath())
    {
        QObject::connect(_link.get(), &PeerLink::completed, this, [this] {
            Report report = _probe.finish();
            report.insert(u"startNs"_s, QString::number(_startNs));
            printReport(report);
            QCoreApplication::quit();
        });
        _probe.start();
        _startNs = monotonicNs();
    }

private:
    qint64 _startNs = 0;
};

// Hands everything to sendFiles at once, as the files tab does with what the user picked: the file at `path`, or
// every file in the directory at `path`.
class FilesSendingEnd : public SendingEnd {
public:
    FilesSendingEnd(PeerLinkPtr link, const QString &path)
        : SendingEnd(std::move(link))
    {
        const QStringList paths = QFileInfo(path).isDir() ? filesIn(path) : QStringList { path };
        _service.sendFiles(paths).onFailed(this, [] { qFatal("sendFiles failed"); });
    }
};

// Counts the files the service publishes as received; once `expected` have arrived it reports the time, then closes
// the link and reports the SHA-1 of their bytes in the order of their names, and removes them.
class FilesReceivingEnd : public ServiceEnd {
public:
    FilesReceivingEnd(PeerLinkPtr link, const QString &directory, int expected)
        : ServiceEnd(std::move(link), directory)
        , _expected(expected)
    {
        _probe.start();
        QObject::connect(&_service, &TransferService::transferEvent, this, [this](const TransferEvent &event) {
            const auto *file = std::get_if<FileEvent>(&event);
            if (!file || file->entry->isSent)
                return;
            _pathsByName.insert(file->entry->name, file->entry->path);
            if (++_received == _expected)
                _finish();
        });
        QObject::connect(_link.get(), &PeerLink::completed, qApp, &QCoreApplication::quit);
    }

private:
    void _finish()
    {
        Report report = _probe.finish();
        report.insert(u"endNs"_s, QString::number(monotonicNs()));
        _service.close();
        const QStringList paths = _pathsByName.values();
        // Two files under one name leave one out of the map, and so out of the checksum.
        report.insert(u"sha1"_s, QString::fromLatin1(sha1Of(paths).toHex()));
        for (const QString &path : paths)
            QFile::remove(path);
        printReport(report);
    }

    const int _expected;
    int _received = 0;
    QMap<QString, QString> _pathsByName;
};

// The number of text frames in the burst that the receiving controller takes.
constexpr int burstTexts = 100000;

// Sends the burst of texts with sendText.
class TextSendingEnd : public SendingEnd {
public:
    explicit TextSendingEnd(PeerLinkPtr link)
        : SendingEnd(std::move(link))
    {
        for (int i = 0; i < burstTexts; ++i)
            _service.sendText(u"burst line %1"_s.arg(i));
    }
};

// Auto-save stays off: the burst is about texts.
class NoPreferences : public PreferenceStore {
public:
    std::optional<QVariant> value(const QString &) const override { return std::nullopt; }
    bool setBool(const QString &, bool) override { return false; }
    bool setValue(const QString &, const QVariant &) override { return false; }
};

// The transfer screen's controller taking the burst; reports when the last text is in its transcript.
class ControllerReceivingEnd : public QObject {
public:
    explicit ControllerReceivingEnd(PeerLinkPtr link)
        : _paths(QDir::tempPath())
        , _service(_paths, _dialogs, _dialogs)
        , _controller(_service, _preferences, _paths)
    {
        QObject::connect(link.get(), &PeerLink::completed, qApp, &QCoreApplication::quit);
        QObject::connect(&_controller, &TransferController::messagesChanged, this, [this] {
            if (_controller.messages().size() != burstTexts)
                return;
            Report report = _probe.finish();
            report.insert(u"endNs"_s, QString::number(monotonicNs()));
            printReport(report);
            _controller.dispose();
        });
        _probe.start();
        _controller.init(std::move(link));
    }

private:
    StandardPathProvider _paths;
    NoDialogs _dialogs;
    NoPreferences _preferences;
    TransferService _service;
    TransferController _controller;
    EndProbe _probe;
};

// Runs one end of the link on this process's event loop: `action` is "send" (the path of the file, or of a directory
// whose files to send), "receive" (the directory to write into, and how many files to await), "texts" (send the
// burst) or "controller" (take the burst).
class LinkEnd {
public:
    LinkEnd(const QString &action, const QString &path, int files)
        : _action(action)
        , _path(path)
        , _files(files)
    { }

    void attach(PeerLinkPtr link)
    {
        if (_action == "send"_L1)
            (new FilesSendingEnd(std::move(link), _path))->setParent(qApp);
        else if (_action == "texts"_L1)
            (new TextSendingEnd(std::move(link)))->setParent(qApp);
        else if (_action == "controller"_L1)
            (new ControllerReceivingEnd(std::move(link)))->setParent(qApp);
        else
            (new FilesReceivingEnd(std::move(link), _path, _files))->setParent(qApp);
    }

private:
    QString _action;
    QString _path;
    int _files;
};

int runLinkServer(const QStringList &arguments)
{
    WsServer server { LinkIoThread() };
    LinkEnd end(arguments.value(0), arguments.value(1), arguments.value(2).toInt());
    QObject::connect(&server, &WsServer::linkAccepted, &server, [&](PeerLinkPtr link) { end.attach(std::move(link)); });
    const QFuture<qint64> port = server.start();
    std::printf("port %lld\n", port.result());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int runLinkClient(const QStringList &arguments)
{
    WsClient client { LinkIoThread() };
    LinkEnd end(arguments.value(1), arguments.value(2), arguments.value(3).toInt());
    client.connect(u"127.0.0.1"_s, arguments.value(0).toLongLong())
        .then(qApp, [&end](PeerLinkPtr link) { end.attach(std::move(link)); })
        .onFailed(qApp, [] { qFatal("cannot connect"); });
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------------------------------------------
// Plain TCP transfers on blocking sockets, in two kinds:
//   - the ordinary copy: 1 MiB file reads and sends, 64 KiB receives each written at once, as a program that copies
//     through its own buffer does (the reference of the table, ratio 1.00);
//   - the limit: sendfile from the page cache and splice from the socket through a pipe into the file, so no byte
//     crosses user space: the machine's limit on this path. Chosen over 1 MiB blocks on both sides, which still copy
//     every byte into and out of user space.

enum class CopyKind { Ordinary, Limit };

// Moves what arrives on `connection` into `out` until the peer ends; false on a failure.
bool receiveInto(int connection, int out, CopyKind kind)
{
    if (kind == CopyKind::Ordinary) {
        // A buffer small enough to stay in the cache: with 1 MiB the receiver spent two to five times the CPU and was
        // slower.
        std::vector<char> buffer(receiveSliceSize);
        for (ssize_t got; (got = recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
            if (write(out, buffer.data(), size_t(got)) != got)
                return false;
        }
        return true;
    }
    std::array<int, 2> pipeEnds {};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0)
        return false;
    fcntl(pipeEnds[1], F_SETPIPE_SZ, int(blockSize));
    bool ok = true;
    for (ssize_t got; ok && (got = splice(connection, nullptr, pipeEnds[1], nullptr, blockSize, SPLICE_F_MOVE)) != 0;) {
        ok = got > 0;
        while (ok && got > 0) {
            const ssize_t moved = splice(pipeEnds[0], nullptr, out, nullptr, size_t(got), SPLICE_F_MOVE);
            ok = moved > 0;
            got -= moved;
        }
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return ok;
}

// Sends all of `in` on `connection`; false on a failure.
bool sendFrom(int in, int connection, CopyKind kind)
{
    if (kind == CopyKind::Limit) {
        for (ssize_t sent; (sent = sendfile(connection, in, nullptr, blockSize)) != 0;) {
            if (sent < 0)
                return false;
        }
        return true;
    }
    std::vector<char> buffer(blockSize);
    for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) != 0;) {
        if (got < 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = send(connection, buffer.data() + sent, size_t(got - sent), 0);
            if (n <= 0)
                return false;
            sent += n;
        }
    }
    return true;
}

// Figures of an end of a plain TCP transfer, from its first byte.
Report plainEndReport(double cpuAtStart, qint64 idleKiB)
{
    return { { u"cpu"_s, QString::number(ownCpuSeconds() - cpuAtStart, 'f', 2) },
        { u"idleKiB"_s, QString::number(idleKiB) }, { u"peakKiB"_s, QString::number(statusKiB(u"self"_s, "VmHWM")) } };
}

// Listens on a free loopback port, prints "port N" for the table and returns the first connection; -1 on a failure.
int acceptOneOnLoopback()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    return connection;
}

// A connection to `port` on loopback; -1 on a failure.
int connectOnLoopback(const QString &port)
{
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(port.toUInt()));
    if (::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

int runTcpReceive(const QStringList &arguments, CopyKind kind)
{
    const int connection = acceptOneOnLoopback();
    const double cpuAtStart = ownCpuSeconds();
    const qint64 idleKiB = statusKiB(u"self"_s, "VmRSS");
    const QString path = arguments.value(0) + u"/tcp-copy.bin"_s;
    const int out = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (connection < 0 || out < 0)
        qFatal("tcp-receive cannot accept or write");
    if (!receiveInto(connection, out, kind))
        qFatal("tcp-receive cannot receive or write");
    close(out);
    Report report = plainEndReport(cpuAtStart, idleKiB);
    report.insert(u"endNs"_s, QString::number(monotonicNs()));
    report.insert(u"path"_s, path);
    printReport(report);
    return 0;
}

int runTcpSend(const QStringList &arguments, CopyKind kind)
{
    const int connection = connectOnLoopback(arguments.value(0));
    const int in = open(QFile::encodeName(arguments.value(1)).constData(), O_RDONLY | O_CLOEXEC);
    if (connection < 0 || in < 0)
        qFatal("tcp-send cannot connect or read");
    const double cpuAtStart = ownCpuSeconds();
    const qint64 idleKiB = statusKiB(u"self"_s, "VmRSS");
    const qint64 startNs = monotonicNs();
    if (!sendFrom(in, connection, kind))
        qFatal("tcp-send cannot read or send");
    close(in);
    close(connection);
    Report report = plainEndReport(cpuAtStart, idleKiB);
    report.insert(u"startNs"_s, QString::number(startNs));
    printReport(report);
    return 0;
}

// The CPU seconds of a whole process that has ended.
Report cpuReport(const rusage &usage)
{
    return { { u"cpu"_s, QString::number(cpuSeconds(usage), 'f', 2) } };
}

// With its peak RSS. A process spawned from another starts with that one's peak in its ru_maxrss (it is carried
// through exec), so the figure is at least the spawning process's; tar's would be the bench's own, and is left out.
Report usageReport(const rusage &usage)
{
    Report report = cpuReport(usage);
    report.insert(u"peakKiB"_s, QString::number(usage.ru_maxrss));
    return report;
}

// The baseline for many small files: `tar -xf -` unpacks what arrives on the connection into the directory, fresh
// each time; the time ends when tar has exited, all files written. Reports the SHA-1 of their bytes as the link's
// receiver does, then removes them.
int runTarReceive(const QStringList &arguments)
{
    const QString directory = arguments.value(0) + u"/tar-unpacked"_s;
    QDir(directory).removeRecursively();
    const int connection = acceptOneOnLoopback();
    if (connection < 0 || !QDir().mkpath(directory))
        qFatal("tar-receive cannot accept or make its directory");
    const std::optional<rusage> tar
        = runWithStream({ u"tar"_s, u"-xf"_s, u"-"_s, u"-C"_s, directory }, connection, STDIN_FILENO);
    const qint64 endNs = monotonicNs();
    if (!tar)
        qFatal("tar -x failed");
    close(connection);
    Report report = cpuReport(*tar);
    report.insert(u"endNs"_s, QString::number(endNs));
    report.insert(u"sha1"_s, QString::fromLatin1(sha1Of(filesIn(directory)).toHex()));
    QDir(directory).removeRecursively();
    printReport(report);
    return 0;
}

// `tar -cf - -C DIR .` written straight into the connection.
int runTarSend(const QStringList &arguments)
{
    const int connection = connectOnLoopback(arguments.value(0));
    if (connection < 0)
        qFatal("tar-send cannot connect");
    const qint64 startNs = monotonicNs();
    const std::optional<rusage> tar
        = runWithStream({ u"tar"_s, u"-cf"_s, u"-"_s, u"-C"_s, arguments.value(1), u"."_s }, connection, STDOUT_FILENO);
    if (!tar)
        qFatal("tar -c failed");
    close(connection);
    Report report = cpuReport(*tar);
    report.insert(u"startNs"_s, QString::number(startNs));
    printReport(report);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The table process: starts the ends as child processes and collects their reports.

struct Side {
    double cpu = 0;
    qint64 peakKiB = -1;
    qint64 growthKiB = -1;
    // -1 where the end has no UI thread.
    double lateMs = -1;
};

struct Row {
    QString name;
    double seconds = 0;
    bool hashMatches = false;
    Side sender;
    Side receiver;
};

Side sideFrom(const Report &report)
{
    const qint64 peak = report.value(u"peakKiB"_s, u"-1"_s).toLongLong();
    const qint64 idle = report.value(u"idleKiB"_s).toLongLong();
    return { report.value(u"cpu"_s).toDouble(), peak, idle > 0 && peak > 0 ? peak - idle : -1,
        report.value(u"lateMs"_s, u"-1"_s).toDouble() };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The round of median throughput, with each side's median CPU and the worst memory and lateness of all rounds: the
// goals are about the worst, while one round's CPU can be far off either way (the virtual machine's memory: the
// kernel's page allocations alone have taken from 0.01 to 0.17 s of the copy's sender for the same GiB).
Row combineRounds(std::vector<Row> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Row &a, const Row &b) { return a.seconds < b.seconds; });
    Row combined = rounds[rounds.size() / 2];
    for (auto side : { &Row::sender, &Row::receiver }) {
        std::vector<double> cpu;
        for (const Row &round : rounds)
            cpu.push_back((round.*side).cpu);
        (combined.*side).cpu = median(std::move(cpu));
    }
    for (const Row &round : rounds) {
        combined.hashMatches = combined.hashMatches && round.hashMatches;
        for (auto [into, from] :
            { std::pair { &combined.sender, &round.sender }, { &combined.receiver, &round.receiver } }) {
            into->peakKiB = std::max(into->peakKiB, from->peakKiB);
            into->growthKiB = std::max(into->growthKiB, from->growthKiB);
            into->lateMs = std::max(into->lateMs, from->lateMs);
        }
    }
    return combined;
}

// Runs each method `rounds` times and returns one row for each, in their order, as combineRounds makes it. Methods
// take turns within each round, so a burst of load elsewhere hits them alike, and each round starts one method further
// on: a transfer that follows the deletion of the previous one's file writes into page cache the kernel has just
// freed, while the first one waits for the virtual machine to hand memory back (measured at 4 GiB: a fixed order made
// each method faster than the one before it).
std::vector<Row> inTurns(int rounds, const std::vector<std::function<Row()>> &methods)
{
    std::vector<std::vector<Row>> byMethod(methods.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < methods.size(); ++turn) {
            const std::size_t method = (std::size_t(round) + turn) % methods.size();
            byMethod[method].push_back(methods[method]());
        }
    }
    std::vector<Row> rows;
    for (std::vector<Row> &method : byMethod)
        rows.push_back(combineRounds(std::move(method)));
    return rows;
}

class Bench {
public:
    Bench(QString self, QString work)
        : _self(std::move(self))
        , _work(std::move(work))
        , _received(_work + u"/received"_s)
    {
        QDir().mkpath(_received);
    }

    void runSize(qint64 mib, int rounds)
    {
        const QString source = _sourceFile(mib);
        const QByteArray sourceHash = sha1Of({ source });
        const QString label = mib % 1024 == 0 ? u"%1 GiB"_s.arg(mib / 1024) : u"%1 MiB"_s.arg(mib);
        const double load = settledLoadAverage();
        std::printf("\n%s: starting, %s\n", qPrintable(label), qPrintable(loadAverageText()));
        std::fflush(stdout);
        const std::vector<Row> rows = inTurns(rounds,
            {
                [&] { return _tcpCopy(source, sourceHash, CopyKind::Ordinary); },
                [&] { return _tcpCopy(source, sourceHash, CopyKind::Limit); },
                [&] { return _linkTransfer(source, sourceHash, LinkSender::Client); },
                [&] { return _linkTransfer(source, sourceHash, LinkSender::Server); },
                [&] { return _httpDownload(source, sourceHash); },
                [&] { return _commandLine(source, sourceHash); },
            });
        _print(u"%1, median of %2 rounds"_s.arg(label).arg(rounds), QFileInfo(source).size(), rows);
        _printVerdict(load, rows);
    }

    // The small files sent at once through our link (the opening side sending) and as tar over plain TCP, taking turns
    // as the sizes' methods do.
    void runSmallFiles(int rounds)
    {
        const QString source = _smallFiles();
        const QByteArray sourceHash = sha1Of(filesIn(source));
        const double load = settledLoadAverage();
        std::printf("\nSmall files: starting, %s\n", qPrintable(loadAverageText()));
        std::fflush(stdout);
        const std::vector<Row> rows = inTurns(rounds,
            {
                [&] { return _tarCopy(source, sourceHash); },
                [&] { return _linkTransfer(source, sourceHash, LinkSender::Client, smallFileCount); },
            });
        _print(u"%1 files of %2 KiB at once, median of %3 rounds"_s.arg(smallFileCount)
                   .arg(smallFileSize / 1024)
                   .arg(rounds),
            qint64(smallFileCount) * smallFileSize, rows, smallFileCount);
        _printSmallFilesVerdict(load, rows[0], rows[1]);
    }

    // The opening side sends the burst of texts; the accepting side's controller takes them.
    void runBurst()
    {
        const double load = settledLoadAverage();
        std::printf("\nBurst: starting, %s\n", qPrintable(loadAverageText()));
        ChildProcess server({ _self, u"link-server"_s, u"controller"_s, QString() });
        const QString port = server.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess client({ _self, u"link-client"_s, port, u"texts"_s, QString() });
        const Report got = server.report().value_or(Report());
        const Report sent = client.report().value_or(Report());
        const double seconds = double(got.value(u"endNs"_s).toLongLong() - sent.value(u"startNs"_s).toLongLong()) / 1e9;
        std::printf("\n%d text frames to the receiving controller, %s\n", burstTexts, qPrintable(loadAverageText()));
        std::printf("  until the last line is in its transcript: %.2f s (goal < %.0f s)\n",
            got.isEmpty() ? -1 : seconds, burstGoalSeconds);
        std::printf("  largest UI timer lateness: receiver %s ms (goal < %.0f ms), sender %s ms\n",
            qPrintable(got.value(u"lateMs"_s, u"-"_s)), burstLatenessGoalMs,
            qPrintable(sent.value(u"lateMs"_s, u"-"_s)));
        std::printf("  CPU seconds: receiver %s, sender %s\n", qPrintable(got.value(u"cpu"_s, u"-"_s)),
            qPrintable(sent.value(u"cpu"_s, u"-"_s)));
        if (load > verdictLoadLimit)
            std::printf("  load too high for a verdict\n");
        else
            std::printf("  verdict: %s\n",
                !got.isEmpty() && seconds < burstGoalSeconds && got.value(u"lateMs"_s).toDouble() < burstLatenessGoalMs
                    ? "goals met"
                    : "goals missed");
        std::fflush(stdout);
    }

    // From spawning the host's window (bench_startup) to the first frame of the discovery screen, offscreen.
    void runStartup(int times)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QString program = QFileInfo(_self).absolutePath() + u"/bench_startup"_s;
        std::vector<double> millis;
        for (int i = 0; i < times; ++i) {
            const qint64 spawnNs = monotonicNs();
            ChildProcess window({ program });
            const std::optional<QString> frameNs = window.lineStartingWith(u"frame "_s);
            if (frameNs)
                millis.push_back(double(frameNs->toLongLong() - spawnNs) / 1e6);
        }
        std::sort(millis.begin(), millis.end());
        QStringList each;
        for (const double ms : millis)
            each << QString::number(ms, 'f', 0);
        std::printf(
            "\nStart-up to the discovery screen's first frame (offscreen), %s\n", qPrintable(loadAverageText()));
        std::printf("  median of %d: %s ms (each: %s)\n", times,
            millis.size() == size_t(times) ? qPrintable(QString::number(millis[millis.size() / 2], 'f', 0)) : "failed",
            qPrintable(each.join(u", "_s)));
        std::fflush(stdout);
    }

private:
    enum class LinkSender { Client, Server };

    // Random bytes, made once per size and kept in the work directory for later runs.
    QString _sourceFile(qint64 mib)
    {
        const QString path = _work + u"/random-%1MiB.bin"_s.arg(mib);
        if (QFileInfo(path).size() == mib * blockSize)
            return path;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        std::vector<quint64> block(blockSize / sizeof(quint64));
        RandomBytes random(0x9e3779b97f4a7c15ULL * quint64(mib));
        for (qint64 i = 0; i < mib; ++i) {
            random.fill(block);
            file.write(reinterpret_cast<const char *>(block.data()), blockSize);
        }
        file.close();
        sync();
        return path;
    }

    // smallFileCount files of random bytes, made once and kept in the work directory for later runs.
    QString _smallFiles()
    {
        const QString directory = _work + u"/small-files"_s;
        if (filesIn(directory).size() == smallFileCount)
            return directory;
        QDir(directory).removeRecursively();
        QDir().mkpath(directory);
        std::vector<quint64> bytes(smallFileSize / sizeof(quint64));
        RandomBytes random(smallFileCount);
        for (int i = 0; i < smallFileCount; ++i) {
            QFile file(directory + u"/%1.bin"_s.arg(i, 4, 10, QChar(u'0')));
            random.fill(bytes);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(reinterpret_cast<const char *>(bytes.data()), smallFileSize) != smallFileSize)
                qFatal("cannot write %s", qPrintable(file.fileName()));
        }
        sync();
        return directory;
    }

    // The receiver reports either the SHA-1 of what it received or the path of the file it wrote, which goes once
    // hashed here.
    Row _finishRow(const QString &name, const Report &sender, const Report &receiver, const QByteArray &sourceHash)
    {
        Row row;
        row.name = name;
        row.seconds = double(receiver.value(u"endNs"_s).toLongLong() - sender.value(u"startNs"_s).toLongLong()) / 1e9;
        QByteArray received = QByteArray::fromHex(receiver.value(u"sha1"_s).toLatin1());
        if (const QString path = receiver.value(u"path"_s); !path.isEmpty()) {
            received = sha1Of({ path });
            QFile::remove(path);
        }
        row.hashMatches = !sourceHash.isEmpty() && received == sourceHash;
        row.sender = sideFrom(sender);
        row.receiver = sideFrom(receiver);
        return row;
    }

    Row _tcpCopy(const QString &source, const QByteArray &sourceHash, CopyKind kind)
    {
        const bool limit = kind == CopyKind::Limit;
        ChildProcess receiver({ _self, limit ? u"limit-receive"_s : u"tcp-receive"_s, _received });
        const QString port = receiver.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess sender({ _self, limit ? u"limit-send"_s : u"tcp-send"_s, port, source });
        const Report sent = sender.report().value_or(Report());
        const Report got = receiver.report().value_or(Report());
        return _finishRow(limit ? u"limit: sendfile + splice"_s : u"plain TCP copy"_s, sent, got, sourceHash);
    }

    Row _tarCopy(const QString &source, const QByteArray &sourceHash)
    {
        ChildProcess receiver({ _self, u"tar-receive"_s, _received });
        const QString port = receiver.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess sender({ _self, u"tar-send"_s, port, source });
        const Report sent = sender.report().value_or(Report());
        const Report got = receiver.report().value_or(Report());
        return _finishRow(u"tar over plain TCP"_s, sent, got, sourceHash);
    }

    // `source` is a file, or a directory of `files` files sent at once.
    Row _linkTransfer(const QString &source, const QByteArray &sourceHash, LinkSender who, int files = 1)
    {
        const bool serverSends = who == LinkSender::Server;
        const QStringList sending { u"send"_s, source };
        const QStringList receiving { u"receive"_s, _received, QString::number(files) };
        ChildProcess server(QStringList { _self, u"link-server"_s } + (serverSends ? sending : receiving));
        const QString port = server.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess client(QStringList { _self, u"link-client"_s, port } + (serverSends ? receiving : sending));
        ChildProcess &sender = serverSends ? server : client;
        ChildProcess &receiver = serverSends ? client : server;
        const Report got = receiver.report().value_or(Report());
        const Report sent = sender.report().value_or(Report());
        return _finishRow(
            serverSends ? u"link, accepting side sends"_s : u"link, opening side sends"_s, sent, got, sourceHash);
    }

    Row _httpDownload(const QString &source, const QByteArray &sourceHash)
    {
        ChildProcess server({ u"python3"_s, u"-u"_s, u"-m"_s, u"http.server"_s, u"0"_s, u"--bind"_s, u"127.0.0.1"_s,
            u"--directory"_s, QFileInfo(source).absolutePath() });
        const QString port = server.lineStartingWith(u" port "_s).value_or(QString()).section(u' ', 0, 0);
        const double serverCpuAtStart = processCpuSeconds(server.pid());
        const qint64 serverIdleKiB = statusKiB(QString::number(server.pid()), "VmRSS");
        const QString target = _received + u"/http-download.bin"_s;

        const qint64 startNs = monotonicNs();
        ChildProcess curl({ u"curl"_s, u"-s"_s, u"-o"_s, target,
            u"http://127.0.0.1:%1/%2"_s.arg(port, QFileInfo(source).fileName()) });
        const rusage curlUsage = curl.wait();
        const qint64 endNs = monotonicNs();

        const Report sent { { u"startNs"_s, QString::number(startNs) },
            { u"cpu"_s, QString::number(processCpuSeconds(server.pid()) - serverCpuAtStart, 'f', 2) },
            { u"idleKiB"_s, QString::number(serverIdleKiB) },
            { u"peakKiB"_s, QString::number(statusKiB(QString::number(server.pid()), "VmHWM")) } };
        Report got = usageReport(curlUsage);
        got.insert(u"endNs"_s, QString::number(endNs));
        got.insert(u"path"_s, target);
        return _finishRow(u"HTTP: http.server + curl"_s, sent, got, sourceHash);
    }

    // `tavrin receive --once` and `tavrin send` as a user runs them, each a whole process: the time runs from starting
    // the sender until the receiver reports the file written, so it includes the sender's start-up and link set-up.
    Row _commandLine(const QString &source, const QByteArray &sourceHash)
    {
        ChildProcess receiver(
            { QStringLiteral(TAVRIN_PROGRAM), u"receive"_s, u"--once"_s, u"--json"_s, u"--dir"_s, _received });
        const QString port = QString::number(_nextEvent(receiver, u"listening"_s).value(u"port"_s).toInteger());
        const qint64 startNs = monotonicNs();
        ChildProcess sender({ QStringLiteral(TAVRIN_PROGRAM), u"send"_s, u"--to"_s, u"127.0.0.1:"_s + port, source });
        const QString path = _nextEvent(receiver, u"file"_s).value(u"path"_s).toString();
        const qint64 endNs = monotonicNs();
        Report sent = usageReport(sender.wait());
        sent.insert(u"startNs"_s, QString::number(startNs));
        Report got = usageReport(receiver.wait());
        got.insert(u"endNs"_s, QString::number(endNs));
        got.insert(u"path"_s, path);
        return _finishRow(u"tavrin send to tavrin receive"_s, sent, got, sourceHash);
    }

    // The next JSON event of `kind` that `child` prints; empty once it has ended without one.
    static QJsonObject _nextEvent(ChildProcess &child, const QString &kind)
    {
        while (const std::optional<QString> rest = child.lineStartingWith(u"{"_s)) {
            const QJsonObject event = QJsonDocument::fromJson((u'{' + *rest).toUtf8()).object();
            if (event.value(u"event"_s).toString() == kind)
                return event;
        }
        return {};
    }

    static QString mib(qint64 kib) { return kib < 0 ? u"-"_s : QString::number(double(kib) / 1024, 'f', 0); }

    // CPU seconds per GiB, then as a multiple of the ordinary copy's same side.
    static QString sideText(const Side &side, const Side &copy, double gib)
    {
        return u"%1 %2 %3 %4 %5"_s.arg(QString::number(side.cpu / gib, 'f', 2), 6)
            .arg(copy.cpu > 0 ? QString::number(side.cpu / copy.cpu, 'f', 2) : u"-"_s, 5)
            .arg(mib(side.peakKiB), 5)
            .arg(mib(side.growthKiB), 5)
            .arg(side.lateMs < 0 ? u"-"_s : QString::number(side.lateMs, 'f', 1), 7);
    }

    // Rows are in the order of `runSize`'s methods; the reference of every table is its first row.
    enum RowIndex { CopyRow, LimitRow, OpeningSendsRow, AcceptingSendsRow };

    // `files` > 0: the rate is in files per second, else in MB per second.
    void _print(const QString &label, qint64 bytes, const std::vector<Row> &rows, int files = 0)
    {
        const Row &copy = rows[CopyRow];
        const double gib = double(bytes) / double(1024 * blockSize);
        const double amount = files > 0 ? double(files) : double(bytes) / 1e6;
        const double baseline = copy.seconds > 0 ? amount / copy.seconds : 0;
        std::printf("\n%s (%lld bytes), loopback, %s\n", qPrintable(label), bytes, qPrintable(loadAverageText()));
        std::printf("%-28s %8s %5s %4s | %-37s | %-37s\n", "", "", "", "", "sender", "receiver");
        std::printf("%-28s %8s %5s %4s | %6s %5s %5s %5s %7s | %6s %5s %5s %5s %7s\n", "method",
            files > 0 ? "files/s" : "MB/s", "ratio", "sha1", "cpu/G", "xcopy", "peak", "+idle", "late ms", "cpu/G",
            "xcopy", "peak", "+idle", "late ms");
        for (const Row &row : rows) {
            const double rate = row.seconds > 0 ? amount / row.seconds : 0;
            std::printf("%-28s %8.0f %5.2f %4s | %s | %s\n", qPrintable(row.name), rate,
                baseline > 0 ? rate / baseline : 0, row.hashMatches ? "ok" : "BAD",
                qPrintable(sideText(row.sender, copy.sender, gib)),
                qPrintable(sideText(row.receiver, copy.receiver, gib)));
        }
        std::printf("link = TransferService and its receive worker on both ends, progress reporting on (as always);"
                    " cpu/G = CPU seconds per GiB; xcopy = that as a multiple of the first row's; peak = peak RSS in"
                    " MiB; +idle = peak minus RSS when the transfer began; late ms = largest lateness of a 10 ms timer"
                    " on the UI thread\n");
        std::fflush(stdout);
    }

    // Says so when `load`, taken before the measurement, is too high for a verdict.
    static bool _quietEnough(double load)
    {
        if (load <= verdictLoadLimit)
            return true;
        std::printf("load too high for a verdict (%.2f before this table, limit %.1f)\n", load, verdictLoadLimit);
        std::fflush(stdout);
        return false;
    }

    // The link's goals for a size, against the ordinary copy of the same run.
    static void _printVerdict(double load, const std::vector<Row> &rows)
    {
        if (!_quietEnough(load))
            return;
        const Row &copy = rows[CopyRow];
        for (const int index : { OpeningSendsRow, AcceptingSendsRow }) {
            const Row &row = rows[std::size_t(index)];
            const double speed = row.seconds > 0 ? copy.seconds / row.seconds : 0;
            const double cpu = copy.sender.cpu > 0 ? row.sender.cpu / copy.sender.cpu : 0;
            const bool met = row.hashMatches && speed >= speedGoal && cpu > 0 && cpu <= senderCpuGoal;
            std::printf(
                "verdict, %s: %.2f of the copy (goal >= %.1f), sender CPU %.2fx the copy's (goal <= %.1fx): %s\n",
                qPrintable(row.name), speed, speedGoal, cpu, senderCpuGoal, met ? "met" : "missed");
        }
        std::fflush(stdout);
    }

    // The small files' goals for the link, against tar of the same run.
    static void _printSmallFilesVerdict(double load, const Row &tar, const Row &link)
    {
        if (!_quietEnough(load))
            return;
        const double speed = link.seconds > 0 ? tar.seconds / link.seconds : 0;
        const double worstLateMs = std::max(link.sender.lateMs, link.receiver.lateMs);
        const bool met = link.hashMatches && speed >= smallFilesSpeedGoal && worstLateMs >= 0
            && worstLateMs <= smallFilesLatenessGoalMs;
        std::printf("verdict, %s: %.2f of tar's files/s (goal >= %.1f), UI timer lateness sender %.1f ms, receiver"
                    " %.1f ms (goal <= %.0f ms): %s\n",
            qPrintable(link.name), speed, smallFilesSpeedGoal, link.sender.lateMs, link.receiver.lateMs,
            smallFilesLatenessGoalMs, met ? "met" : "missed");
        std::fflush(stdout);
    }

    QString _self;
    QString _work;
    QString _received;
};

int runTable(const QStringList &arguments)
{
    QString work = QDir::tempPath() + u"/tavrin-bench"_s;
    QList<qint64> sizes;
    int rounds = 6;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--work"_L1)
            work = arguments.value(++i);
        else if (arguments[i] == "--rounds"_L1)
            rounds = std::max(1, arguments.value(++i).toInt());
        else
            sizes << arguments[i].toLongLong();
    }
    if (sizes.isEmpty())
        sizes = { 1024, 4096 };
    QDir().mkpath(work);
    Bench bench(QCoreApplication::applicationFilePath(), work);
    for (const qint64 size : sizes)
        bench.runSize(size, rounds);
    bench.runSmallFiles(rounds);
    bench.runBurst();
    bench.runStartup(startupRuns);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString role = arguments.value(0);
    if (role.startsWith("link-"_L1) || role.startsWith("tcp-"_L1) || role.startsWith("limit-"_L1)
        || role.startsWith("tar-"_L1)) {
        arguments.removeFirst();
        alarm(roleTimeLimitSeconds);
        if (role == "link-server"_L1)
            return runLinkServer(arguments);
        if (role == "link-client"_L1)
            return runLinkClient(arguments);
        if (role == "tar-receive"_L1)
            return runTarReceive(arguments);
        if (role == "tar-send"_L1)
            return runTarSend(arguments);
        const CopyKind kind = role.startsWith("limit-"_L1) ? CopyKind::Limit : CopyKind::Ordinary;
        if (role.endsWith("-receive"_L1))
            return runTcpReceive(arguments, kind);
        return runTcpSend(arguments, kind);
    }
    return runTable(arguments);
}

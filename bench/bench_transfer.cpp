// Transfers a file of random bytes between two processes over loopback and prints one table of figures measured side
// by side in the same run, so machine noise cancels in the ratios:
//   - through our link in both directions (the side that opened the link sending, and the side that accepted it),
//     from the first byte sent to the receiver's file report;
//   - a plain TCP copy written here (1 MiB reads and sends, 64 KiB receives and writes), the machine's limit on this
//     path;
//   - an HTTP download of the same file (python3 -m http.server and curl -o);
//   - the tavrin program's `send` to its `receive --once`, whole processes (their CPU and peak RSS include start-up).
// Then the receiving controller's burst of 100,000 text frames, and start-up to the first frame (bench_startup).
// For each: MB/s, ratio to the TCP copy, CPU seconds, peak RSS and peak minus idle RSS of each side, the largest
// lateness of a 10 ms timer on each side's UI thread, and whether the received file's SHA-1 matches.
//
// Usage: bench_transfer [SIZE_MIB...] [--rounds N] [--work DIR]
// Default sizes 1024 4096 MiB, 5 rounds so that each method goes first once (the table shows the round of median
// throughput, with the worst memory and lateness of all rounds), DIR the system temp dir.
// The roles below the first argument ("link-server", "link-client", "tcp-receive", "tcp-send") are the two ends, run
// by the table process itself. Run it only inside ./scripts/isolated.sh (see scripts/bench.sh).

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
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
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

// Sends the file with sendFile.
class FileSendingEnd : public SendingEnd {
public:
    FileSendingEnd(PeerLinkPtr link, const QString &path)
        : SendingEnd(std::move(link))
    {
        _service.sendFile(path).onFailed(this, [] { qFatal("sendFile failed"); });
    }
};

// Reports when the service publishes the received file, then closes the link.
class FileReceivingEnd : public ServiceEnd {
public:
    FileReceivingEnd(PeerLinkPtr link, const QString &directory)
        : ServiceEnd(std::move(link), directory)
    {
        _probe.start();
        QObject::connect(&_service, &TransferService::transferEvent, this, [this](const TransferEvent &event) {
            const auto *file = std::get_if<FileEvent>(&event);
            if (!file || file->entry->isSent)
                return;
            Report report = _probe.finish();
            report.insert(u"endNs"_s, QString::number(monotonicNs()));
            report.insert(u"path"_s, file->entry->path);
            printReport(report);
            _service.close();
        });
        QObject::connect(_link.get(), &PeerLink::completed, qApp, &QCoreApplication::quit);
    }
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

// Runs one end of the link on this process's event loop: `action` is "send" (path of the file), "receive" (the
// directory to write into), "texts" (send the burst) or "controller" (take the burst).
class LinkEnd {
public:
    LinkEnd(const QString &action, const QString &path)
        : _action(action)
        , _path(path)
    { }

    void attach(PeerLinkPtr link)
    {
        if (_action == "send"_L1)
            (new FileSendingEnd(std::move(link), _path))->setParent(qApp);
        else if (_action == "texts"_L1)
            (new TextSendingEnd(std::move(link)))->setParent(qApp);
        else if (_action == "controller"_L1)
            (new ControllerReceivingEnd(std::move(link)))->setParent(qApp);
        else
            (new FileReceivingEnd(std::move(link), _path))->setParent(qApp);
    }

private:
    QString _action;
    QString _path;
};

int runLinkServer(const QStringList &arguments)
{
    WsServer server { LinkIoThread() };
    LinkEnd end(arguments.value(0), arguments.value(1));
    QObject::connect(&server, &WsServer::linkAccepted, &server, [&](PeerLinkPtr link) { end.attach(std::move(link)); });
    const QFuture<qint64> port = server.start();
    std::printf("port %lld\n", port.result());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int runLinkClient(const QStringList &arguments)
{
    WsClient client { LinkIoThread() };
    LinkEnd end(arguments.value(1), arguments.value(2));
    client.connect(u"127.0.0.1"_s, arguments.value(0).toLongLong())
        .then(qApp, [&end](PeerLinkPtr link) { end.attach(std::move(link)); })
        .onFailed(qApp, [] { qFatal("cannot connect"); });
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------------------------------------------
// The plain TCP copy: blocking sockets, 1 MiB file reads and sends, 64 KiB receives each written at once.

int runTcpReceive(const QStringList &arguments)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("tcp-receive cannot listen");
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const int connection = accept(listener, nullptr, nullptr);
    const double cpuAtStart = ownCpuSeconds();
    const qint64 idleKiB = statusKiB(u"self"_s, "VmRSS");
    const QString path = arguments.value(0) + u"/tcp-copy.bin"_s;
    const int out = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (connection < 0 || out < 0)
        qFatal("tcp-receive cannot accept or write");
    // Writes what each read returned, as an ordinary copy does, from a buffer small enough to stay in the cache:
    // with a 1 MiB buffer the receiver spent two to five times the CPU and was slower.
    std::vector<char> buffer(receiveSliceSize);
    for (ssize_t got; (got = recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
        if (write(out, buffer.data(), size_t(got)) != got)
            qFatal("tcp-receive cannot write");
    }
    close(out);
    printReport({ { u"endNs"_s, QString::number(monotonicNs()) }, { u"path"_s, path },
        { u"cpu"_s, QString::number(ownCpuSeconds() - cpuAtStart, 'f', 2) }, { u"idleKiB"_s, QString::number(idleKiB) },
        { u"peakKiB"_s, QString::number(statusKiB(u"self"_s, "VmHWM")) } });
    return 0;
}

int runTcpSend(const QStringList &arguments)
{
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(arguments.value(0).toUInt()));
    QFile in(arguments.value(1));
    if (::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || !in.open(QIODevice::ReadOnly))
        qFatal("tcp-send cannot connect or read");
    const double cpuAtStart = ownCpuSeconds();
    const qint64 idleKiB = statusKiB(u"self"_s, "VmRSS");
    std::vector<char> buffer(blockSize);
    const qint64 startNs = monotonicNs();
    for (qint64 got; (got = in.read(buffer.data(), qint64(buffer.size()))) > 0;) {
        for (qint64 sent = 0; sent < got;) {
            const ssize_t n = send(connection, buffer.data() + sent, size_t(got - sent), 0);
            if (n <= 0)
                qFatal("tcp-send cannot send");
            sent += n;
        }
    }
    close(connection);
    printReport({ { u"startNs"_s, QString::number(startNs) },
        { u"cpu"_s, QString::number(ownCpuSeconds() - cpuAtStart, 'f', 2) }, { u"idleKiB"_s, QString::number(idleKiB) },
        { u"peakKiB"_s, QString::number(statusKiB(u"self"_s, "VmHWM")) } });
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
    const qint64 peak = report.value(u"peakKiB"_s).toLongLong();
    const qint64 idle = report.value(u"idleKiB"_s).toLongLong();
    return { report.value(u"cpu"_s).toDouble(), peak, idle > 0 && peak > 0 ? peak - idle : -1,
        report.value(u"lateMs"_s, u"-1"_s).toDouble() };
}

// The round of median throughput, with the worst memory and lateness of all rounds: the goals are about the worst.
Row combineRounds(std::vector<Row> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Row &a, const Row &b) { return a.seconds < b.seconds; });
    Row combined = rounds[rounds.size() / 2];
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

QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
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
        const QByteArray sourceHash = sha1Of(source);
        const QString label = mib % 1024 == 0 ? u"%1 GiB"_s.arg(mib / 1024) : u"%1 MiB"_s.arg(mib);
        const std::array<std::function<Row()>, 5> methods {
            [&] { return _tcpCopy(source, sourceHash); },
            [&] { return _linkTransfer(source, sourceHash, LinkSender::Client); },
            [&] { return _linkTransfer(source, sourceHash, LinkSender::Server); },
            [&] { return _httpDownload(source, sourceHash); },
            [&] { return _commandLine(source, sourceHash); },
        };
        // Methods take turns within each round, so a burst of load elsewhere hits them alike, and each round starts
        // one method further on: a transfer that follows the deletion of the previous one's file writes into page
        // cache the kernel has just freed, while the first one waits for the virtual machine to hand memory back
        // (measured at 4 GiB: a fixed order made each method faster than the one before it).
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
        _print(u"%1, median of %2 rounds"_s.arg(label).arg(rounds), QFileInfo(source).size(), rows);
    }

    // The opening side sends the burst of texts; the accepting side's controller takes them.
    void runBurst()
    {
        ChildProcess server({ _self, u"link-server"_s, u"controller"_s, QString() });
        const QString port = server.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess client({ _self, u"link-client"_s, port, u"texts"_s, QString() });
        const Report got = server.report().value_or(Report());
        const Report sent = client.report().value_or(Report());
        const double seconds = double(got.value(u"endNs"_s).toLongLong() - sent.value(u"startNs"_s).toLongLong()) / 1e9;
        std::printf("\n%d text frames to the receiving controller, %s\n", burstTexts, qPrintable(loadAverageText()));
        std::printf("  until the last line is in its transcript: %.2f s (goal < 2 s)\n", got.isEmpty() ? -1 : seconds);
        std::printf("  largest UI timer lateness: receiver %s ms (goal <= 50 ms), sender %s ms\n",
            qPrintable(got.value(u"lateMs"_s, u"-"_s)), qPrintable(sent.value(u"lateMs"_s, u"-"_s)));
        std::printf("  CPU seconds: receiver %s, sender %s\n", qPrintable(got.value(u"cpu"_s, u"-"_s)),
            qPrintable(sent.value(u"cpu"_s, u"-"_s)));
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
        quint64 state = 0x9e3779b97f4a7c15ULL * quint64(mib);
        for (qint64 i = 0; i < mib; ++i) {
            // splitmix64: fast and incompressible, which is all a transfer bench needs.
            for (quint64 &word : block) {
                quint64 z = (state += 0x9e3779b97f4a7c15ULL);
                z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
                z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
                word = z ^ (z >> 31);
            }
            file.write(reinterpret_cast<const char *>(block.data()), blockSize);
        }
        file.close();
        sync();
        return path;
    }

    Row _finishRow(const QString &name, const Report &sender, const Report &receiver, const QByteArray &sourceHash)
    {
        Row row;
        row.name = name;
        row.seconds = double(receiver.value(u"endNs"_s).toLongLong() - sender.value(u"startNs"_s).toLongLong()) / 1e9;
        const QString path = receiver.value(u"path"_s);
        row.hashMatches = !sourceHash.isEmpty() && sha1Of(path) == sourceHash;
        QFile::remove(path);
        row.sender = sideFrom(sender);
        row.receiver = sideFrom(receiver);
        return row;
    }

    Row _tcpCopy(const QString &source, const QByteArray &sourceHash)
    {
        ChildProcess receiver({ _self, u"tcp-receive"_s, _received });
        const QString port = receiver.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess sender({ _self, u"tcp-send"_s, port, source });
        const Report sent = sender.report().value_or(Report());
        const Report got = receiver.report().value_or(Report());
        return _finishRow(u"plain TCP copy"_s, sent, got, sourceHash);
    }

    Row _linkTransfer(const QString &source, const QByteArray &sourceHash, LinkSender who)
    {
        const bool serverSends = who == LinkSender::Server;
        ChildProcess server(
            { _self, u"link-server"_s, serverSends ? u"send"_s : u"receive"_s, serverSends ? source : _received });
        const QString port = server.lineStartingWith(u"port "_s).value_or(QString());
        ChildProcess client({ _self, u"link-client"_s, port, serverSends ? u"receive"_s : u"send"_s,
            serverSends ? _received : source });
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
        const double curlCpu = double(curlUsage.ru_utime.tv_sec + curlUsage.ru_stime.tv_sec)
            + double(curlUsage.ru_utime.tv_usec + curlUsage.ru_stime.tv_usec) / 1e6;
        const Report got { { u"endNs"_s, QString::number(endNs) }, { u"path"_s, target },
            { u"cpu"_s, QString::number(curlCpu, 'f', 2) }, { u"peakKiB"_s, QString::number(curlUsage.ru_maxrss) } };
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
        const rusage sent = sender.wait();
        const rusage got = receiver.wait();
        const auto side = [](const rusage &usage) {
            return QString::number(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                    + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                'f', 2);
        };
        return _finishRow(u"tavrin send to tavrin receive"_s,
            { { u"startNs"_s, QString::number(startNs) }, { u"cpu"_s, side(sent) },
                { u"peakKiB"_s, QString::number(sent.ru_maxrss) } },
            { { u"endNs"_s, QString::number(endNs) }, { u"path"_s, path }, { u"cpu"_s, side(got) },
                { u"peakKiB"_s, QString::number(got.ru_maxrss) } },
            sourceHash);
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

    static QString sideText(const Side &side)
    {
        return u"%1 %2 %3 %4"_s.arg(QString::number(side.cpu, 'f', 2), 6)
            .arg(mib(side.peakKiB), 5)
            .arg(mib(side.growthKiB), 5)
            .arg(side.lateMs < 0 ? u"-"_s : QString::number(side.lateMs, 'f', 1), 7);
    }

    void _print(const QString &label, qint64 bytes, const std::vector<Row> &rows)
    {
        const double baseline = rows.front().seconds > 0 ? double(bytes) / rows.front().seconds : 0;
        std::printf("\n%s (%lld bytes), loopback, %s\n", qPrintable(label), bytes, qPrintable(loadAverageText()));
        std::printf("%-28s %8s %5s %4s | %-31s | %-31s\n", "", "", "", "", "sender", "receiver");
        std::printf("%-28s %8s %5s %4s | %6s %5s %5s %7s | %6s %5s %5s %7s\n", "method", "MB/s", "ratio", "sha1",
            "cpu s", "peak", "+idle", "late ms", "cpu s", "peak", "+idle", "late ms");
        for (const Row &row : rows) {
            const double rate = row.seconds > 0 ? double(bytes) / row.seconds : 0;
            std::printf("%-28s %8.0f %5.2f %4s | %s | %s\n", qPrintable(row.name), rate / 1e6,
                baseline > 0 ? rate / baseline : 0, row.hashMatches ? "ok" : "BAD", qPrintable(sideText(row.sender)),
                qPrintable(sideText(row.receiver)));
        }
        std::printf("peak = peak RSS in MiB; +idle = peak minus RSS when the transfer began; late ms = largest lateness"
                    " of a 10 ms timer on the UI thread\n");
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
    int rounds = 5;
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
    if (role.startsWith("link-"_L1) || role.startsWith("tcp-"_L1)) {
        arguments.removeFirst();
        alarm(roleTimeLimitSeconds);
        if (role == "link-server"_L1)
            return runLinkServer(arguments);
        if (role == "link-client"_L1)
            return runLinkClient(arguments);
        if (role == "tcp-receive"_L1)
            return runTcpReceive(arguments);
        return runTcpSend(arguments);
    }
    return runTable(arguments);
}

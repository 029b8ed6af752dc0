// Floods the real app from a hostile peer and prints, for each flood, the longest gap between two ticks of a 10 ms
// timer on the app's UI thread, the app's peak RSS above idle and the CPU time it spent, beside the goals (every gap
// under 100 ms, memory under 128 MiB above idle):
//   beacons     10,000 datagrams/s for 10 s to UDP port 12345 on loopback, one in ten a beacon of 64 KiB;
//   texts       WebSocket text messages, which are no part of the transfer stream, on one link for 10 s;
//   fragments   one binary message of 16 MiB sent as 4 KiB fragments;
//   silent      1,100 upgraded links that never answer the closing handshake (past the app's descriptor limit), then
//               one newcomer;
//   long-text   one 1 MiB text of the transfer stream, words and spaces, shown in the chat;
//   long-word   the same without a space.
// Each flood gets a fresh app in a child process (offscreen, its own home and temporary directory, the 1,024
// descriptors a desktop session gives a program) and the hostile peer in another. The WebSocket floods find the app's
// port in its beacons and open the link themselves, so the app shows its transfer screen. Every flood is bounded in
// count and time, and the program stops by itself; a UI thread still held when the wait for it ends is printed as
// held for at least that long.
//
// Usage: fault_injection [FLOOD...]   (default: all, in the order above)
// The roles "app LOG" and "peer FLOOD" are run by the program itself. Run it only inside ./scripts/isolated.sh (see
// scripts/faults.sh): the app broadcasts beacons, and the floods go to loopback.

#include "app_delegate.h"
#include "common/owned_descriptor.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "main/app_main.h"
#include "main_window.h"
#include "router/app_router.h"
#include "wire/beacon_codec.h"
#include "wire/transfer_frames.h"

#include "measure/child_process.h"
#include "measure/process_figures.h"
#include "measure/timer_gap_probe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr qint64 gapGoalMs = 100;
constexpr qint64 memoryGoalMiB = 128;
// After its first frame the app gets this long to settle (discovery and DNS-SD start, the first beacons go out)
// before its idle RSS is taken and the flood starts.
constexpr int settleMs = 3000;
// Once the peer is done, the app gets this long to work off what it was sent...
constexpr auto afterFlood = std::chrono::seconds(3);
// ...and, while its UI thread is held, at most this long more to come back.
constexpr int recoveryLimitMs = 30000;
// A desktop session's soft limit; the silent links are about what happens when the app reaches it.
constexpr rlim_t appDescriptorLimit = 1024;
// A role still running after this is stuck; the kernel ends it.
constexpr unsigned roleTimeLimitSeconds = 300;

constexpr int floodSeconds = 10;
constexpr int beaconsPerMillisecond = 10;
constexpr int bigBeaconEvery = 10;
constexpr int beaconRooms = 1000;
constexpr int beaconSources = 8;
// The largest UDP payload over IPv4 is 65,507 bytes.
constexpr qsizetype bigBeaconBytes = 65000;
constexpr qsizetype floodTextBytes = 1024;
constexpr qsizetype fragmentedMessageBytes = 16 * 1024 * 1024;
constexpr qsizetype fragmentBytes = 4096;
constexpr int fragmentsSeconds = 20;
// Enough to take the app past its descriptor limit.
constexpr int silentLinks = 1100;
// A link whose upgrade is not answered by then counts as refused; three in a row end the opening.
constexpr int upgradeTimeoutMs = 2000;
constexpr int silentHoldSeconds = 5;
constexpr qsizetype longTextBytes = 1024 * 1024;
// A send that finds no room in the socket for this long means the app reads no more; the flood stops there.
// A blocked send wakes this often to check the flood's deadline.
constexpr int sendWakeMs = 100;

struct Flood {
    QString name;
    QString what;
};

const QList<Flood> &floods()
{
    static const QList<Flood> all {
        { u"beacons"_s, u"10,000 datagrams/s for 10 s to UDP 12345, one in ten 64 KiB"_s },
        { u"texts"_s, u"WebSocket text messages of 1 KiB on one link for 10 s"_s },
        { u"fragments"_s, u"one 16 MiB binary message in 4 KiB fragments"_s },
        { u"silent"_s, u"1,100 upgraded links that never answer the close, then a newcomer"_s },
        { u"long-text"_s, u"one 1 MiB text of the transfer stream, words and spaces"_s },
        { u"long-word"_s, u"one 1 MiB text of the transfer stream without a space"_s },
    };
    return all;
}

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// ---------------------------------------------------------------------------------------------------------------
// The app: the host's window and the App library as the program starts them, with the probe.

// The app's side of the measurement. On the UI thread: the timer probe, and a sample of what the screens show. The
// report is written from another thread, so it comes even while the UI thread is held.
class AppProbe : public QObject {
public:
    explicit AppProbe(FILE *reports)
        : _reports(reports)
    {
        QObject::connect(&_screenSampler, &QTimer::timeout, this, &AppProbe::_sampleScreens);
        _screenSampler.start(100);
    }

    // UI thread: takes idle RSS and CPU, resets the kernel's peak RSS to the current one, starts the timer and says
    // "ready".
    void startMeasuring()
    {
        _idleKiB = _status.kiB("VmRSS");
        QFile clearRefs(u"/proc/self/clear_refs"_s);
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
            qFatal("cannot reset the peak RSS");
        clearRefs.close();
        _cpuAtStart = ownCpuSeconds();
        _uiTimer.start();
        std::fprintf(_reports, "ready\n");
        std::fflush(_reports);
    }

    // Any thread: waits until the UI thread ticks again (at most `limitMs`), then writes the report.
    void report(int limitMs) const
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
        while (_uiTimer.openGapNs() > gapGoalMs * 1000000 && SteadyClock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        printReport(
            {
                { u"gapMs"_s, QString::number(double(_uiTimer.longestGapNs()) / 1e6, 'f', 0) },
                { u"held"_s, _uiTimer.openGapNs() > gapGoalMs * 1000000 ? u"1"_s : u"0"_s },
                { u"idleKiB"_s, QString::number(_idleKiB) },
                { u"peakKiB"_s, QString::number(_status.kiB("VmHWM")) },
                { u"cpu"_s, QString::number(ownCpuSeconds() - _cpuAtStart, 'f', 1) },
                { u"screens"_s, QString::number(_screens) },
                { u"listed"_s, QString::number(_listed) },
                { u"chatLines"_s, QString::number(_chatLines) },
                { u"fileRows"_s, QString::number(_fileRows) },
            },
            _reports);
    }

private:
    void _sampleScreens()
    {
        ServiceRegistry &registry = ServiceRegistry::instance();
        if (registry.hasInstance<AppRouter>())
            _screens = registry.get<AppRouter>().depth();
        if (registry.hasInstance<DiscoveryController>())
            _listed = int(registry.get<DiscoveryController>().devices().size());
        const bool transferShown = registry.hasInstance<TransferController>();
        _chatLines = transferShown ? int(registry.get<TransferController>().messages().size()) : 0;
        _fileRows = transferShown ? int(registry.get<TransferController>().files().size()) : 0;
    }

    FILE *_reports;
    // The silent links take the app to its descriptor limit: the report must not need a new one.
    OwnStatus _status;
    TimerGapProbe _uiTimer;
    QTimer _screenSampler;
    std::atomic<qint64> _idleKiB = 0;
    std::atomic<double> _cpuAtStart = 0;
    std::atomic<int> _screens = 0;
    std::atomic<int> _listed = 0;
    std::atomic<int> _chatLines = 0;
    std::atomic<int> _fileRows = 0;
};

// Answers each "report" line of stdin; ends the process when the runner closes it.
void answerReports(const AppProbe &probe)
{
    std::array<char, 64> line {};
    while (std::fgets(line.data(), int(line.size()), stdin)) {
        if (QByteArrayView(line.data()).startsWith("report"))
            probe.report(recoveryLimitMs);
    }
    std::_Exit(0);
}

int runApp(int argc, char **argv, const QString &consoleLog)
{
    const rlimit descriptors { appDescriptorLimit, appDescriptorLimit };
    setrlimit(RLIMIT_NOFILE, &descriptors);
    // The runner reads the reports from the original stdout. The app's console lines go to a log: a flood of them
    // must not fill a pipe nobody reads and hold the UI thread on a write.
    FILE *reports = fdopen(dup(STDOUT_FILENO), "w");
    const int log = open(QFile::encodeName(consoleLog).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!reports || log < 0)
        qFatal("cannot open the console log");
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    close(log);

    QApplication application(argc, argv);
    AppDelegate::configure(application);
    auto window
        = std::make_unique<MainWindow>(ServiceRegistry::instance(), [](QQuickWidget &view) { appMain(view, {}); });
    AppProbe probe(reports);
    QObject::connect(
        window->view().quickWindow(), &QQuickWindow::afterRendering, &application,
        [&probe] { QTimer::singleShot(settleMs, &probe, &AppProbe::startMeasuring); }, Qt::SingleShotConnection);
    window->show();
    std::thread(answerReports, std::cref(probe)).detach();
    return QApplication::exec();
}

// ---------------------------------------------------------------------------------------------------------------
// The hostile peer.

sockaddr_in loopback(quint16 port, quint32 address = INADDR_LOOPBACK)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address);
    return socketAddress;
}

void setTimeout(int fd, int option, int milliseconds)
{
    const timeval timeout { milliseconds / 1000, (milliseconds % 1000) * 1000 };
    setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout);
}

// The app's WebSocket port, from its own beacon, heard as any peer hears it: on UDP port 12345, shared with the app.
quint16 appPortFromBeacon()
{
    const OwnedDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    setTimeout(socket.get(), SO_RCVTIMEO, 1000);
    const sockaddr_in any = loopback(DiscoveryServiceUdp::beaconPort, INADDR_ANY);
    if (bind(socket.get(), reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0)
        qFatal("cannot listen for beacons");
    std::vector<char> datagram(65536);
    for (const auto start = SteadyClock::now(); secondsSince(start) < 10;) {
        const ssize_t got = recv(socket.get(), datagram.data(), datagram.size(), 0);
        if (got <= 0)
            continue;
        const std::optional<Beacon> beacon = decodeBeacon(QByteArrayView(datagram.data(), got));
        if (beacon && beacon->port > 0)
            return quint16(beacon->port);
    }
    qFatal("no beacon of the app within 10 s");
}

// A WebSocket client end written by hand on a blocking socket, so that a flood can do what a library would not:
// choose its fragments, and never read, so never answer a close.
class RawLink {
public:
    enum Opcode : char { Continuation = 0, Text = 1, Binary = 2 };

    // Connects to the app on loopback and asks for the upgrade; `upgraded()` tells whether the app answered with
    // 101 within `timeoutMs`.
    RawLink(quint16 port, int timeoutMs)
        : _socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        setTimeout(_socket.get(), SO_SNDTIMEO, timeoutMs);
        setTimeout(_socket.get(), SO_RCVTIMEO, timeoutMs);
        const sockaddr_in app = loopback(port);
        if (::connect(_socket.get(), reinterpret_cast<const sockaddr *>(&app), sizeof app) != 0)
            return;
        const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!_sendAll(request, SteadyClock::now() + std::chrono::milliseconds(timeoutMs)))
            return;
        QByteArray answer;
        std::array<char, 1024> buffer {};
        while (!answer.contains("\r\n\r\n")) {
            const ssize_t got = recv(_socket.get(), buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return;
            answer.append(buffer.data(), got);
        }
        _upgraded = answer.startsWith("HTTP/1.1 101 ");
        setTimeout(_socket.get(), SO_SNDTIMEO, sendWakeMs);
    }

    bool upgraded() const { return _upgraded; }

    // One masked frame; false when the app has not taken all of it by `deadline`.
    bool sendFrame(Opcode opcode, QByteArrayView payload, SteadyClock::time_point deadline, bool final = true)
    {
        QByteArray frame;
        frame.reserve(14 + payload.size());
        frame.append(char((final ? 0x80 : 0) | opcode));
        const quint64 size = quint64(payload.size());
        if (size < 126) {
            frame.append(char(0x80 | size));
        } else if (size <= 0xffff) {
            frame.append(char(0x80 | 126));
            frame.append(QByteArray(2, Qt::Uninitialized));
            qToBigEndian(quint16(size), frame.data() + frame.size() - 2);
        } else {
            frame.append(char(0x80 | 127));
            frame.append(QByteArray(8, Qt::Uninitialized));
            qToBigEndian(size, frame.data() + frame.size() - 8);
        }
        std::array<char, 4> mask {};
        for (char &byte : mask)
            byte = char(_random());
        frame.append(mask.data(), mask.size());
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame.append(char(payload[i] ^ mask[size_t(i % 4)]));
        return _sendAll(frame, deadline);
    }

private:
    bool _sendAll(QByteArrayView bytes, SteadyClock::time_point deadline)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = send(_socket.get(), bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n == 0 || (errno != EAGAIN && errno != EINTR) || SteadyClock::now() >= deadline)
                return false;
        }
        return true;
    }

    OwnedDescriptor _socket;
    std::minstd_rand _random { std::random_device()() };
    bool _upgraded = false;
};

// What a flood leaves open until the runner has the app's report, and what it says it sent.
struct PeerRun {
    std::vector<std::unique_ptr<RawLink>> links;
    Report report;
};

std::unique_ptr<RawLink> upgradedLink(quint16 port)
{
    auto link = std::make_unique<RawLink>(port, upgradeTimeoutMs);
    if (!link->upgraded())
        qFatal("the app did not upgrade a link");
    return link;
}

// Beacons of 1,000 rooms from 8 loopback addresses at a steady pace; one in ten carries a name that fills 64 KiB.
PeerRun floodBeacons()
{
    std::vector<std::unique_ptr<OwnedDescriptor>> sources;
    for (quint32 source = 0; source < beaconSources; ++source) {
        sources.push_back(std::make_unique<OwnedDescriptor>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)));
        const sockaddr_in from = loopback(0, (127U << 24) + (1U << 8) + source + 1);
        if (bind(sources.back()->get(), reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0)
            qFatal("cannot bind a beacon source");
    }
    const QString bigName(bigBeaconBytes - 100, u'n');
    QByteArrayList beacons;
    for (int room = 0; room < beaconRooms; ++room) {
        const QString name = room % bigBeaconEvery == 0 ? bigName : u"flooder"_s;
        beacons.append(encodeBeacon(u"room-%1"_s.arg(room), 4000 + room, name, u"ПК"_s));
    }
    const sockaddr_in app = loopback(DiscoveryServiceUdp::beaconPort);
    qint64 sent = 0;
    qint64 big = 0;
    const auto start = SteadyClock::now();
    for (auto next = start; next - start < std::chrono::seconds(floodSeconds); next += std::chrono::milliseconds(1)) {
        for (int i = 0; i < beaconsPerMillisecond; ++i, ++sent) {
            const QByteArray &beacon = beacons[sent % beaconRooms];
            big += beacon.size() > bigBeaconBytes / 2 ? 1 : 0;
            sendto(sources[size_t(sent % beaconSources)]->get(), beacon.constData(), size_t(beacon.size()), 0,
                reinterpret_cast<const sockaddr *>(&app), sizeof app);
        }
        std::this_thread::sleep_until(next);
    }
    const QString seconds = QString::number(secondsSince(start), 'f', 1);
    return { {}, { { u"sent"_s, u"%1_datagrams_(%2_of_64_KiB)_in_%3_s"_s.arg(sent).arg(big).arg(seconds) } } };
}

// Text messages of 1 KiB as fast as the app takes them, for 10 s.
PeerRun floodTexts(quint16 port)
{
    PeerRun run;
    run.links.push_back(upgradedLink(port));
    const QByteArray text(floodTextBytes, 't');
    qint64 sent = 0;
    const auto start = SteadyClock::now();
    const auto deadline = start + std::chrono::seconds(floodSeconds);
    while (SteadyClock::now() < deadline && run.links.back()->sendFrame(RawLink::Text, text, deadline))
        ++sent;
    run.report.insert(u"sent"_s, u"%1_messages_in_%2_s"_s.arg(sent).arg(secondsSince(start), 0, 'f', 1));
    return run;
}

// One binary message of 16 MiB, a file frame of the transfer stream, in fragments of 4 KiB.
PeerRun floodFragments(quint16 port)
{
    PeerRun run;
    run.links.push_back(upgradedLink(port));
    const qsizetype headBytes = fileFrameHead(u"fragments.bin"_s, fragmentedMessageBytes).bytes().size();
    QByteArray message = fileFrameHead(u"fragments.bin"_s, fragmentedMessageBytes - headBytes).bytes();
    message.append(QByteArray(fragmentedMessageBytes - message.size(), 'f'));
    qsizetype sent = 0;
    const auto start = SteadyClock::now();
    const auto deadline = start + std::chrono::seconds(fragmentsSeconds);
    while (sent < message.size()) {
        const qsizetype size = std::min(fragmentBytes, message.size() - sent);
        if (!run.links.back()->sendFrame(sent == 0 ? RawLink::Binary : RawLink::Continuation,
                QByteArrayView(message).sliced(sent, size), deadline, sent + size == message.size()))
            break;
        sent += size;
    }
    run.report.insert(u"sent"_s,
        u"%1_of_%2_fragments_in_%3_s"_s.arg(sent / fragmentBytes)
            .arg(message.size() / fragmentBytes)
            .arg(secondsSince(start), 0, 'f', 1));
    return run;
}

// Links that are upgraded and then never read: a close from the app is never answered. The first opens the
// transfer screen. Then, with all of them still open, a newcomer.
PeerRun openSilentLinks(quint16 port)
{
    const rlimit descriptors { 4 * silentLinks, 4 * silentLinks };
    setrlimit(RLIMIT_NOFILE, &descriptors);
    PeerRun run;
    int refusedInARow = 0;
    const auto start = SteadyClock::now();
    while (run.links.size() < silentLinks && refusedInARow < 3) {
        auto link = std::make_unique<RawLink>(port, upgradeTimeoutMs);
        refusedInARow = link->upgraded() ? 0 : refusedInARow + 1;
        if (link->upgraded())
            run.links.push_back(std::move(link));
    }
    const QString seconds = QString::number(secondsSince(start), 'f', 1);
    std::this_thread::sleep_for(std::chrono::seconds(silentHoldSeconds));
    const bool newcomerServed = RawLink(port, upgradeTimeoutMs).upgraded();
    run.report.insert(u"sent"_s,
        u"%1_links_upgraded_in_%2_s,_newcomer_%3"_s.arg(run.links.size())
            .arg(seconds, newcomerServed ? u"served"_s : u"not_served"_s));
    return run;
}

// One text of 1 MiB as a sender of the transfer stream sends it: the header length, then the header.
PeerRun sendLongText(quint16 port, bool withSpaces)
{
    PeerRun run;
    run.links.push_back(upgradedLink(port));
    // The incoming link opens the transfer screen; the text comes once it is there.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QString text;
    text.reserve(longTextBytes);
    for (int word = 0; text.size() < longTextBytes; ++word)
        text += withSpaces ? u"word%1 "_s.arg(word % 1000) : u"x%1"_s.arg(word % 10);
    text.truncate(longTextBytes);
    const FrameHead head = textFrameHead(text);
    const auto deadline = SteadyClock::now() + std::chrono::seconds(floodSeconds);
    const bool sent = run.links.back()->sendFrame(RawLink::Binary, head.headerLength, deadline)
        && run.links.back()->sendFrame(RawLink::Binary, head.header, deadline);
    run.report.insert(u"sent"_s, sent ? u"%1_bytes_of_header"_s.arg(head.header.size()) : u"not_taken"_s);
    return run;
}

int runPeer(const QString &flood)
{
    const PeerRun run = [&flood] {
        if (flood == "beacons"_L1)
            return floodBeacons();
        const quint16 port = appPortFromBeacon();
        if (flood == "texts"_L1)
            return floodTexts(port);
        if (flood == "fragments"_L1)
            return floodFragments(port);
        if (flood == "silent"_L1)
            return openSilentLinks(port);
        return sendLongText(port, flood == "long-text"_L1);
    }();
    printReport(run.report);
    // The links stay open until the runner is done with the app.
    std::array<char, 64> line {};
    while (std::fgets(line.data(), int(line.size()), stdin)) { }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The runner: one fresh app and one peer per flood, and the table.

struct Row {
    Flood flood;
    QString consoleLog;
    Report sent;
    Report got;
};

QString verdict(bool met)
{
    return met ? u"met"_s : u"MISSED"_s;
}

void printRow(const Row &row)
{
    const Report &got = row.got;
    if (got.isEmpty()) {
        std::printf(
            "%-10s  the app did not report; its console: %s\n", qPrintable(row.flood.name), qPrintable(row.consoleLog));
        return;
    }
    const qint64 gapMs = got.value(u"gapMs"_s).toLongLong();
    const bool held = got.value(u"held"_s) == "1"_L1;
    const qint64 growthMiB = (got.value(u"peakKiB"_s).toLongLong() - got.value(u"idleKiB"_s).toLongLong()) / 1024;
    const QString gap = held ? u">%1"_s.arg(gapMs) : QString::number(gapMs);
    const int screens = got.value(u"screens"_s).toInt();
    const QString screen = screens > 1
        ? u"transfer screen, %1 chat lines, %2 files"_s.arg(got.value(u"chatLines"_s), got.value(u"fileRows"_s))
        : u"discovery screen, %1 peers listed"_s.arg(got.value(u"listed"_s));
    const QString shown = held ? u"UI thread still held, last seen: "_s + screen : screen;
    std::printf("%-10s %8s %-6s %7lld %-6s %7s   %s; %s\n", qPrintable(row.flood.name), qPrintable(gap),
        qPrintable(verdict(!held && gapMs < gapGoalMs)), growthMiB, qPrintable(verdict(growthMiB < memoryGoalMiB)),
        qPrintable(got.value(u"cpu"_s)), qPrintable(row.sent.value(u"sent"_s, u"nothing"_s).replace(u'_', u' ')),
        qPrintable(shown));
    std::fflush(stdout);
}

Row runFlood(const QString &self, const Flood &flood, const QDir &work)
{
    // A fresh home and temporary directory per app: nothing one flood leaves behind weighs on the next.
    const QString home = work.filePath(flood.name + u"/home"_s);
    const QString temporary = work.filePath(flood.name + u"/tmp"_s);
    QDir().mkpath(home);
    QDir().mkpath(temporary);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("TMPDIR", QFile::encodeName(temporary));
    for (const char *variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qunsetenv(variable);
    // The floods measure links that reach the transfer screen, so the app lets peers in without asking.
    QDir(home).mkpath(u".config/Tavrin"_s);
    QFile settings(home + u"/.config/Tavrin/Tavrin.conf"_s);
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[General]\nask_before_peer_connects=false\n") < 0)
        qFatal("cannot write the app's settings");
    settings.close();

    Row row { flood, work.filePath(flood.name + u"/console.log"_s), {}, {} };
    ChildProcess app({ self, u"app"_s, row.consoleLog });
    if (!app.lineStartingWith(u"ready"_s))
        return row;
    ChildProcess peer({ self, u"peer"_s, flood.name });
    row.sent = peer.report().value_or(Report());
    std::this_thread::sleep_for(afterFlood);
    if (app.writeLine("report"))
        row.got = app.report().value_or(Report());
    return row;
}

int runTable(const QStringList &chosen)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::tempPath() + u"/tavrin-faults-XXXXXX"_s);
    if (!work.isValid())
        qFatal("cannot make a work directory");
    std::printf("Floods against the app (offscreen, a fresh app each), loopback, %s\n", qPrintable(loadAverageText()));
    std::printf("%-10s %8s %-6s %7s %-6s %7s   %s\n", "flood", "gap ms", "<100", "+MiB", "<128", "cpu s",
        "what the peer sent; what the app showed after");
    std::fflush(stdout);
    for (const Flood &flood : floods()) {
        if (!chosen.isEmpty() && !chosen.contains(flood.name))
            continue;
        const Row row = runFlood(QCoreApplication::applicationFilePath(), flood, QDir(work.path()));
        printRow(row);
        // What the app printed is kept when it did not report.
        work.setAutoRemove(work.autoRemove() && !row.got.isEmpty());
    }
    std::printf("gap ms = longest gap between two ticks of a 10 ms timer on the app's UI thread (\">\": still held "
                "when the wait ended); +MiB = peak RSS above idle; cpu s = the app's CPU time during the flood\n");
    for (const Flood &flood : floods())
        std::printf("  %-10s %s\n", qPrintable(flood.name), qPrintable(flood.what));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArrayView role = argc > 1 ? QByteArrayView(argv[1]) : QByteArrayView();
    if (role == "app" && argc > 2) {
        alarm(roleTimeLimitSeconds);
        return runApp(argc, argv, QFile::decodeName(argv[2]));
    }
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (role == "peer") {
        alarm(roleTimeLimitSeconds);
        return runPeer(arguments.value(1));
    }
    return runTable(arguments);
}

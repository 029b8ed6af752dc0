/*
 * Carries out a parsed command and turns its outcome into an exit status. runCommand dispatches on
 * the type of the ParsedCommand to one run function per subcommand, or prints the help or the
 * error directly. runSend and runReceive build a run object, connect its signals to console
 * output, and let runUntilFinished drive the event loop until the run emits finished. runPeers
 * instead lets the loop turn for a fixed time and prints its list afterwards. Human messages go to
 * standard error, so standard output stays fit for a pipe.
 */
#include "features/command_line/presentation/command_runner.h"

#include "common/async.h"
#include "common/console.h"
#include "features/command_line/application/peer_scan.h"
#include "features/command_line/application/receive_run.h"
#include "features/command_line/application/send_run.h"
#include "features/command_line/presentation/console_writer.h"
#include "features/command_line/presentation/send_reporter.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/dns_sd_browser.h"
#include "platform/path_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <variant>

using namespace Qt::StringLiterals;

namespace {

// Merges the lambdas given to std::visit into one callable. The using line brings their call
// operators into one overload set, and a ParsedCommand alternative that no lambda accepts is a
// compile error.
template<typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Returns the status as well as printing, so that a caller can report and leave in one return
// statement.
int fail(ExitCode code, const QString &sentence)
{
    ConsoleWriter::line(stderr, sentence);
    return int(code);
}

// Runs the event loop until the run reports its end.
template<typename Run> int runUntilFinished(Run &run)
{
    // Captured by reference below; this is sound during the loop because exec() runs inside this
    // function, while status is alive.
    int status = 0;
    QObject::connect(&run, &Run::finished, &run, [&status](ExitCode code) {
        status = int(code);
        QCoreApplication::exit(status);
    });
    // Started from the loop, so a run that ends at once still finds the loop running to stop.
    QTimer::singleShot(0, &run, &Run::start);
    QCoreApplication::exec();
    return status;
}

int runPeers(const CommandLineServices &services, const PeersCommand &command)
{
    // The scan lives on this stack frame and is still read after the loop has ended, to print the
    // list.
    PeerScan scan(services.browser, DiscoveryController::serviceType, DiscoveryServiceUdp::beaconPort);
    try {
        scan.start();
    } catch (const TavrinError &error) {
        // The status is TransferFailed, so a scan that cannot start differs from one that hears
        // nobody, which still ends with Done.
        return fail(ExitCode::TransferFailed, u"Cannot listen for peers: %1."_s.arg(error.message()));
    }
    // Nothing ends the wait early: the loop runs for the full time, and the peers are listed once
    // it is over.
    QTimer::singleShot(command.wait, &scan, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    for (const HeardPeer &peer : scan.peers()) {
        if (command.json)
            ConsoleWriter::json({ { u"name"_s, peer.name }, { u"hostName"_s, peer.hostName }, { u"type"_s, peer.type },
                { u"address"_s, peer.address }, { u"port"_s, peer.port } });
        else
            ConsoleWriter::line(stdout,
                QStringList { peer.name, peer.hostName, peer.type.isEmpty() ? u"-"_s : peer.type, peer.address,
                    QString::number(peer.port) }
                    .join(u'\t'));
    }
    // With --json an empty result prints nothing at all. The time is shown in seconds with its
    // fraction, so 2500 ms reads as 2.5 s.
    if (scan.peers().isEmpty() && !command.json)
        ConsoleWriter::line(stderr, u"No peer was heard within %1 s."_s.arg(double(command.wait.count()) / 1000));
    return int(ExitCode::Done);
}

// `--text -` becomes the text read from standard input, without the line end that `echo` adds.
SendCommand withStandardInputRead(SendCommand command)
{
    // Works on its own copy of the command, so the caller's items keep their '-' placeholder.
    for (SendItem &item : command.items) {
        if (item.kind != SendItem::Kind::TextFromStandardInput)
            continue;
        QFile input;
        (void)input.open(stdin, QIODevice::ReadOnly);
        // Reads until end of input and blocks until then. This happens before the SendRun exists,
        // so no link is held open while someone types.
        QString text = QString::fromUtf8(input.readAll());
        // Takes off one line end at most: 'hi' followed by two line ends keeps the first of them.
        if (text.endsWith(u'\n'))
            text.chop(1);
        item = { SendItem::Kind::Text, text };
    }
    return command;
}

int runSend(const CommandLineServices &services, const SendCommand &command)
{
    // The order of these three objects matters. The run holds a reference to the scan, and the
    // reporter listens to the run, so they are destroyed in reverse: reporter, run, scan.
    PeerScan scan(services.browser, DiscoveryController::serviceType, DiscoveryServiceUdp::beaconPort);
    SendRun run(withStandardInputRead(command), services.client, scan);
    SendReporter reporter(run, SendReporter::styleFor(command.json));
    return runUntilFinished(run);
}

// The directory files go into: the one given, which must exist, or the downloads folder, made when missing.
std::optional<QString> receiveDirectory(const CommandLineServices &services, const ReceiveCommand &command)
{
    QString directory = command.directory;
    if (directory.isEmpty()) {
        // A failed lookup becomes an empty string and is refused on the next line. mkpath also
        // succeeds when the folder is already there.
        directory = services.paths.downloadsDirectory().value_or(QString());
        if (directory.isEmpty() || !QDir().mkpath(directory))
            return std::nullopt;
    }
    const QFileInfo info(directory);
    // Applies to both sources of the directory. A folder named with --dir is not created, so a
    // mistyped name is reported instead of quietly made.
    if (!info.isDir() || !info.isWritable())
        return std::nullopt;
    // Made absolute so that messages and events name the full path whatever the working directory
    // is.
    return info.absoluteFilePath();
}

// Must be called before the run starts, or its first signals would go unreported. The slots
// capture command, directory and the event helper by value, so they do not depend on this
// function's parameters after it returns.
void reportReceiving(ReceiveRun &run, const ReceiveCommand &command, const QString &directory)
{
    // Gives one event in one of two forms. An empty sentence means that there is nothing to tell a
    // person, while the JSON object is still written.
    const auto event = [json = command.json](const QJsonObject &object, const QString &sentence) {
        if (json)
            ConsoleWriter::json(object);
        else if (!sentence.isEmpty())
            ConsoleWriter::line(stderr, sentence);
    };
    QObject::connect(&run, &ReceiveRun::listening, &run, [=](qint64 port) {
        const QString from
            = command.allowedPeers.isEmpty() ? u"any peer"_s : u"only %1"_s.arg(command.allowedPeers.join(u", "_s));
        event({ { u"event"_s, u"listening"_s }, { u"port"_s, port }, { u"directory"_s, directory } },
            u"Receiving into %1 on port %2; taking links from %3."_s.arg(directory).arg(port).arg(from));
    });
    // Goes to standard error in both styles, and there is no JSON event for it.
    QObject::connect(&run, &ReceiveRun::notAnnounced, &run, [](const QString &reason) {
        ConsoleWriter::line(
            stderr, u"Not announced on the network (%1); peers can still connect by address."_s.arg(reason));
    });
    QObject::connect(&run, &ReceiveRun::linkAccepted, &run, [=](const QString &address) {
        event({ { u"event"_s, u"link"_s }, { u"from"_s, address } }, u"Link from %1."_s.arg(address));
    });
    QObject::connect(&run, &ReceiveRun::linkRefused, &run, [=](const QString &address) {
        event({ { u"event"_s, u"refused"_s }, { u"from"_s, address } }, u"Refused a link from %1."_s.arg(address));
    });
    QObject::connect(&run, &ReceiveRun::textReceived, &run, [=](const QString &address, const QString &text) {
        if (command.json)
            event({ { u"event"_s, u"text"_s }, { u"from"_s, address }, { u"text"_s, text } }, QString());
        else
            ConsoleWriter::line(stdout, text);
    });
    QObject::connect(
        &run, &ReceiveRun::fileReceived, &run, [=](const QString &address, const QString &name, const QString &path) {
            // The three values are filled in by one arg call, so a file name that contains '%2' is
            // not altered.
            event({ { u"event"_s, u"file"_s }, { u"from"_s, address }, { u"name"_s, name }, { u"path"_s, path } },
                u"Received %1 from %2 as %3."_s.arg(name, address, path));
        });
    QObject::connect(&run, &ReceiveRun::linkEnded, &run, [=](const QString &address, bool broken) {
        // A broken link shows up only in the JSON event's 'broken' field; without --json nothing
        // is printed for it here.
        event({ { u"event"_s, u"end"_s }, { u"from"_s, address }, { u"broken"_s, broken } },
            broken ? QString() : u"The link from %1 ended."_s.arg(address));
    });
    QObject::connect(&run, &ReceiveRun::finished, &run, [](ExitCode, const QString &problem) {
        if (!problem.isEmpty())
            ConsoleWriter::line(stderr, problem);
    });
}

int runReceive(const CommandLineServices &services, const ReceiveCommand &command)
{
    const std::optional<QString> directory = receiveDirectory(services, command);
    // Settled before the run is built, so a bad folder ends the command before any link can be
    // taken. An unusable folder counts as bad usage, whether it was named or is the default.
    if (!directory)
        return fail(ExitCode::BadUsage,
            command.directory.isEmpty() ? u"There is no downloads folder to receive into; name one with --dir."_s
                                        : u"%1 is not a folder this user can write into."_s.arg(command.directory));
    ReceiveRun run(command, *directory, services.server, services.udp, services.device);
    reportReceiving(run, command, *directory);
    return runUntilFinished(run);
}

} // namespace

int runCommand(const CommandLineServices &services, const QStringList &arguments)
{
    // Standard output carries texts, lists and JSON events only.
    Console::useStandardError();
    // The handlers must all return the same type for std::visit, hence the explicit int
    // conversions. Parsing happens in the last argument, before a handler is chosen.
    return std::visit(Overloaded {
                          [&](const PeersCommand &command) { return runPeers(services, command); },
                          [&](const SendCommand &command) { return runSend(services, command); },
                          [&](const ReceiveCommand &command) { return runReceive(services, command); },
                          [](const InformationRequest &request) {
                              ConsoleWriter::partial(stdout, request.text);
                              return int(ExitCode::Done);
                          },
                          [](const UsageError &error) { return fail(ExitCode::BadUsage, error.message); },
                      },
        parseCommandLine(arguments, QStringLiteral(TAVRIN_VERSION)));
}

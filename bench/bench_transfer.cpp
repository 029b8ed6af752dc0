// Sends one large file between two processes, each with its own TransferService, over a WebSocket link on loopback,
// and prints the throughput and each side's peak resident memory. Run it inside scripts/isolated.sh:
//   ./scripts/isolated.sh build/bench/bench_transfer [size in MiB, default 2048]
#include "common/async.h"
#include "features/discovery_screen/application/ws_client.h"
#include "features/discovery_screen/application/ws_server.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "platform/file_dialogs.h"
#include "platform/qt/standard_path_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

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

long peakResidentMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void writeSourceFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(MiB, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + i / 4093) & 0xff);
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
}

// The sending process: opens the link, sends the file, and leaves once the receiver has closed the link.
int runSender(qint64 port, const QString &path, const QString &workDirectory)
{
    StandardPathProvider paths(workDirectory);
    NoDialogs dialogs;
    TransferService service(paths, dialogs, dialogs);
    WsClient().connect(u"127.0.0.1"_s, port).then(qApp, [&](const PeerLinkPtr &link) {
        QObject::connect(link.get(), &PeerLink::completed, qApp, [] {
            std::printf("sender peak RSS: %ld MiB\n", peakResidentMiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        service.connect(link);
        service.sendFile(path);
    });
    return QCoreApplication::exec();
}

// The receiving process: serves the link, times the file from link up to its report, and starts the sender.
int runReceiver(qint64 sizeMiB)
{
    QTemporaryDir directory;
    const QString source = directory.filePath(u"source.bin"_s);
    writeSourceFile(source, sizeMiB * MiB);
    StandardPathProvider paths(directory.path());
    NoDialogs dialogs;
    TransferService service(paths, dialogs, dialogs);
    WsServer server;
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    PeerLinkPtr current;

    QObject::connect(&server, &WsServer::linkAccepted, qApp, [&](const PeerLinkPtr &link) {
        clock.start();
        current = link;
        service.connect(link);
    });
    QObject::connect(&service, &TransferService::transferEvent, qApp, [&](const TransferEvent &event) {
        const FileEntry &entry = *std::get<FileEvent>(event).entry;
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const qint64 bytes = QFileInfo(entry.path).size();
        std::printf("file: %lld MiB in %.2f s: %.1f MB/s%s\n", static_cast<long long>(bytes / MiB), seconds,
            double(bytes) / 1e6 / seconds, bytes == sizeMiB * MiB ? "" : " (SIZE MISMATCH)");
        QFile::remove(entry.path);
        current->close();
    });
    QObject::connect(&sender, &QProcess::finished, qApp, [&] {
        std::printf("%s", sender.readAllStandardOutput().constData());
        std::printf("receiver peak RSS: %ld MiB\n", peakResidentMiB());
        QCoreApplication::exit(sender.exitCode());
    });
    server.start().then(qApp, [&](qint64 port) {
        sender.start(
            QCoreApplication::applicationFilePath(), { u"send"_s, QString::number(port), source, directory.path() });
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments.at(1) == u"send"_s)
        return runSender(arguments.at(2).toLongLong(), arguments.at(3), arguments.at(4));
    const qint64 sizeMiB = arguments.size() > 1 ? arguments.at(1).toLongLong() : 2048;
    std::printf("sending %lld MiB over a WebSocket link on loopback\n", static_cast<long long>(sizeMiB));
    return runReceiver(sizeMiB);
}

/*
 * Drives a transfer page from both ends: the application's own page on one side and a bare service
 * on the other, joined by an in-memory link. open() must come first, because the send and receive
 * helpers work on the controller it looks up. Each helper notes the current count, starts the
 * transfer and then runs the event loop until the transcript has grown or the time is up.
 */
#include "support/transfer_screen_rig.h"

#include "di/configure_dependencies.h"
#include "di/page_builders.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

constexpr int transferWaitMs = 5000;

PageBuilders applicationTransferPages(ServiceRegistry &registry, PageBuilders::Discovery discoveryPage)
{
    PageBuilders builders = applicationPageBuilders(registry);
    // Only the discovery page is replaced; the transfer builder stays the application's own.
    builders.discovery = std::move(discoveryPage);
    return builders;
}

} // namespace

TransferScreenRig::TransferScreenRig(PageBuilders::Discovery discoveryPage)
    : router(applicationTransferPages(registry, std::move(discoveryPage)))
{
    // Runs after the members are built, so the platform fakes are already on the registry when the
    // application adds its registrations.
    configureDependencies(registry);
}

TransferScreenState &TransferScreenRig::open(const QString &peerName)
{
    router.start();
    link = std::make_unique<LoopbackLinkPair>();
    // The peer's end is attached before the page is pushed, so it is listening when the page
    // starts to use the link.
    peer.service.connect(link->second);
    popped = router.push(
        TransferRoute(DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), peerName), link->first));
    _controller = &registry.get<TransferController>();
    // The cast is unchecked and relies on the application's builder having made the page just
    // pushed.
    return static_cast<TransferScreenState &>(*router.topPage());
}

QString TransferScreenRig::outboxFile(const QString &name, const QByteArray &content) const
{
    const QDir outbox(root.filePath(QStringLiteral("outbox")));
    outbox.mkpath(QStringLiteral("."));
    QFile file(outbox.filePath(name));
    // A missing input file would make the later failure misleading, so the test run aborts here.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

bool TransferScreenRig::receiveText(const QString &text)
{
    // Taken before sending, so that lines from earlier transfers don't satisfy the wait.
    const qsizetype lines = controller().messages().size();
    peer.service.sendText(text);
    return _waitForLines(lines + 1);
}

bool TransferScreenRig::receiveFile(const QString &path)
{
    const qsizetype files = controller().files().size();
    peer.service.sendFile(path);
    return _waitForFileEnd(files + 1);
}

bool TransferScreenRig::sendFile(const QString &path)
{
    const qsizetype files = controller().files().size();
    // The answer must be in place before pickFiles() opens the dialog.
    platform.picker.picked = QStringList { path };
    controller().pickFiles();
    return _waitForFileEnd(files + 1);
}

// True means that the file has ended, not that it succeeded: a state other than waiting or moving
// is enough, so tests check the outcome themselves. With two files listed before, `count` is 3 and
// the entry at index 2 is watched.
bool TransferScreenRig::_waitForFileEnd(qsizetype count) const
{
    return QTest::qWaitFor(
        [this, count] {
            // The pointer turns null if the controller is destroyed during the wait, which then
            // times out with false.
            if (!_controller || controller().files().size() < count)
                return false;
            const FileState state = controller().files().at(count - 1)->state;
            return state != FileState::Waiting && state != FileState::Moving;
        },
        transferWaitMs);
}

bool TransferScreenRig::_waitForLines(qsizetype count) const
{
    return QTest::qWaitFor(
        [this, count] { return _controller && controller().messages().size() >= count; }, transferWaitMs);
}

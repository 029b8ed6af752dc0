#include "features/transfer_screen/application/transfer_service.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "common/logging.h"
#include "features/transfer_screen/application/file_copy.h"
#include "features/transfer_screen/application/frame_sender.h"
#include "features/transfer_screen/application/link_feed.h"
#include "features/transfer_screen/application/receive_worker.h"
#include "link/link_release.h"
#include "platform/file_dialogs.h"
#include "platform/path_provider.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The last point-separated part of the name; nothing for a name without a point.
QString saveExtension(const QString &name)
{
    const QStringList parts = name.split(u'.');
    return parts.size() < 2 ? QString() : parts.last();
}

QString withExtension(const QString &path, const QString &extension)
{
    if (extension.isEmpty() || path.endsWith(u'.' + extension))
        return path;
    return path + u'.' + extension;
}

// A link's "all received" is finished by its drained worker or by its retirement, whichever comes first; finishing it
// again would run its continuations again, long after their objects may have gone.
void finishOnce(QPromise<void> &promise)
{
    if (!promise.future().isFinished())
        promise.finish();
}

} // namespace

// The link the service serves, with everything that works on it: its receive worker, the feed into the worker and
// the sender. Members are declared so that the link outlives the parts that use it.
struct TransferService::ServedLink {
    ServedLink(PeerLinkPtr peerLink, const QString &temporaryDirectory, const BodyWriteHook &beforeBodyWrite)
        : link(std::move(peerLink))
        , worker(temporaryDirectory, beforeBodyWrite)
        , feed(*link, worker)
        , sender(*link)
    {
        allReceived->start();
    }

    PeerLinkPtr link;
    ReceiveWorker worker;
    LinkFeed feed;
    FrameSender sender;
    // Finished once nothing more will be published for this link: its worker drained, or the link was retired.
    std::shared_ptr<QPromise<void>> allReceived = std::make_shared<QPromise<void>>();
    // The file whose body is arriving, from its header to its end.
    FileEntryPtr receiving;
    // This side cancelled the file being received.
    bool cancelledReceiving = false;
};

TransferService::TransferService(
    PathProvider &paths, FilePicker &picker, FileSelector &selector, BodyWriteHook beforeBodyWrite)
    : _paths(paths)
    , _picker(picker)
    , _selector(selector)
    , _beforeBodyWrite(std::move(beforeBodyWrite))
    , _turns(new EventLoopMailbox(this))
{ }

TransferService::~TransferService() = default;

void TransferService::connect(PeerLinkPtr link)
{
    _retireCurrent();
    _current = std::make_unique<ServedLink>(
        std::move(link), _paths.temporaryDirectory().value_or(QString()), _beforeBodyWrite);
    ServedLink &served = *_current;
    PeerLink *peer = served.link.get();
    // Connections made with the served link's parts as context die with them, so a retired link reaches nothing.
    QObject::connect(peer, &PeerLink::textMessageReceived, &served.worker,
        [peer] { qCWarning(lcTransfer) << "text message discarded on" << peer->toString(); });
    QObject::connect(peer, &PeerLink::completed, &served.worker, [this, &served] { _cleanup(served); });
    QObject::connect(&served.worker, &ReceiveWorker::drained, this, [this, &served, allReceived = served.allReceived] {
        _stopReceiving(served);
        _inTurn([allReceived] { finishOnce(*allReceived); });
    });
    QObject::connect(&served.worker, &ReceiveWorker::textReceived, this,
        [this](const QString &text) { _publish(TextEvent { text }); });
    QObject::connect(
        &served.worker, &ReceiveWorker::fileBegun, this, [this, &served](const QString &name, qint64 size) {
            served.receiving = std::make_shared<FileEntry>(FileEntry { name, QString(), false, false });
            served.receiving->size = size;
            served.receiving->state = FileState::Moving;
            served.receiving->time = QDateTime::currentDateTime();
            _publish(FileStartedEvent { served.receiving });
        });
    // A received entry changes when its event is published, so that whoever lists it sees the change and its event
    // together.
    QObject::connect(
        &served.worker, &ReceiveWorker::fileProgressed, this, [this, &served](qint64 bytesDone, double bytesPerSecond) {
            _inTurn([this, entry = served.receiving, bytesDone, bytesPerSecond] {
                // A file cancelled here shows as such while the link winds down.
                if (entry->state != FileState::Moving)
                    return;
                entry->bytesDone = bytesDone;
                entry->bytesPerSecond = bytesPerSecond;
                Q_EMIT transferEvent(FileProgressEvent { entry });
            });
        });
    QObject::connect(
        &served.worker, &ReceiveWorker::fileReceived, this, [this, &served](const QString &name, const QString &path) {
            _inTurn([this, entry = std::exchange(served.receiving, nullptr), name, path,
                        cancelled = served.cancelledReceiving] {
                entry->name = name;
                // Cancelled here while its last bytes were already on their way or waiting for the disk: the user
                // asked not to have it, so nothing of it is kept.
                if (cancelled) {
                    QFile::remove(path);
                    _publishStop(entry, FileState::Cancelled, false);
                    return;
                }
                entry->path = path;
                _finishFile(entry);
            });
        });
    QObject::connect(&served.sender, &FrameSender::textLeft, this, [this](quint64 ticket, bool isSent) {
        _publish(TextSentEvent { ticket, isSent });
    });
    QObject::connect(&served.sender, &FrameSender::fileMoved, this,
        [this](const FileEntryPtr &entry) { _publish(FileProgressEvent { entry }); });
    QObject::connect(&served.sender, &FrameSender::fileSent, this,
        [this](const FileEntryPtr &entry) { _inTurn([this, entry] { _finishFile(entry); }); });
    QObject::connect(&served.sender, &FrameSender::fileStopped, this,
        [this](const FileEntryPtr &entry, FileState state, bool byPeer) { _publishStop(entry, state, byPeer); });
}

std::optional<quint64> TransferService::sendText(const QString &text)
{
    if (!_current) {
        qCWarning(lcTransfer) << "text not sent: no link";
        return std::nullopt;
    }
    return _current->sender.sendText(text);
}

QFuture<void> TransferService::sendFile(const QString &path)
{
    if (!_current)
        return Async::failed(u"no link to send %1 on"_s.arg(path));
    const FileEntryPtr entry = FrameSender::entryFor(path);
    _publish(FileStartedEvent { entry });
    return _current->sender.sendFile(entry);
}

QFuture<void> TransferService::pickFiles()
{
    return _picker.pickFilesToOpen()
        .then(this,
            [this](QFuture<std::optional<QStringList>> picked) {
                return sendFiles(picked.result().value_or(QStringList()));
            })
        .unwrap();
}

QFuture<void> TransferService::sendFiles(const QStringList &paths)
{
    QList<QFuture<void>> sends;
    for (const QString &path : paths)
        sends.append(sendFile(path));
    return QtFuture::whenAll(sends.begin(), sends.end()).then([](QList<QFuture<void>> ended) {
        // Rethrows the first failure.
        for (QFuture<void> &send : ended)
            send.waitForFinished();
    });
}

void TransferService::cancel(const FileEntryPtr &entry)
{
    if (!_current)
        return;
    if (entry->isSent) {
        _current->sender.cancel(entry);
        return;
    }
    if (entry != _current->receiving || _current->cancelledReceiving)
        return;
    // The worker still takes what arrives until the link has closed, and removes the part file as it ends.
    _current->cancelledReceiving = true;
    entry->state = FileState::Cancelled;
    _publish(FileProgressEvent { entry });
    _current->link->cancelTransfer();
}

QFuture<void> TransferService::download(FileEntryPtr entry)
{
    // A file that cannot be read fails before the user is asked anything.
    if (QFile source(entry->path); !source.open(QIODevice::ReadOnly))
        return Async::failed(u"cannot read %1: %2"_s.arg(entry->path, source.errorString()));
    const QString extension = saveExtension(entry->name);
    const FileTypeGroup group { u"All Files"_s, { extension.isEmpty() ? u"*"_s : extension } };
    return _selector.pickSaveLocation(entry->name, group)
        .then(this,
            [this, entry, extension](const std::optional<QString> &chosen) {
                if (!chosen)
                    return Async::ready();
                const QString target = withExtension(*chosen, extension);
                return copyFileInBackground(entry->path, target, ExistingTarget::Replace)
                    .then(this, [entry](const QString &written) {
                        entry->path = written;
                        entry->isSaved = true;
                    });
            })
        .unwrap();
}

void TransferService::close()
{
    if (!_current)
        return;
    const PeerLinkPtr link = _current->link;
    _retireCurrent();
    link->close();
}

QFuture<void> TransferService::receivedAll() const
{
    return _current ? _current->allReceived->future() : Async::ready();
}

void TransferService::_cleanup(ServedLink &served)
{
    // The peer may have closed right after its last byte: up to the link's read-ahead and the worker's backlog (many
    // MiB) can still wait for a slow disk, and all of it is the peer's.
    served.worker.endInput();
    served.link->close();
}

void TransferService::_stopReceiving(ServedLink &served)
{
    const FileEntryPtr entry = std::exchange(served.receiving, nullptr);
    if (!entry)
        return;
    const bool cancelledByPeer = served.link->completion() == PeerLink::Completion::Cancelled;
    _publishStop(entry, served.cancelledReceiving || cancelledByPeer ? FileState::Cancelled : FileState::Failed,
        !served.cancelledReceiving && cancelledByPeer);
}

void TransferService::_finishFile(const FileEntryPtr &entry)
{
    entry->bytesDone = entry->size;
    entry->state = FileState::Done;
    Q_EMIT transferEvent(FileEvent { entry });
}

void TransferService::_publishStop(const FileEntryPtr &entry, FileState state, bool byPeer)
{
    _inTurn([this, entry, state, byPeer] {
        entry->state = state;
        entry->endedByPeer = byPeer;
        Q_EMIT transferEvent(FileStoppedEvent { entry });
    });
}

void TransferService::_retireCurrent()
{
    if (!_current)
        return;
    _current->worker.stop();
    _stopReceiving(*_current);
    finishOnce(*_current->allReceived);
    _current->sender.stop(u"the link was replaced or closed"_s);
    releaseWhenCompleted(_current->link);
    _current.reset();
}

void TransferService::_publish(const TransferEvent &event)
{
    _inTurn([this, event] { Q_EMIT transferEvent(event); });
}

void TransferService::publishPending()
{
    _turns->runPosted();
}

void TransferService::_inTurn(std::function<void()> call)
{
    _turns->post(std::move(call));
}

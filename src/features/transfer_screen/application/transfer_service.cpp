#include "features/transfer_screen/application/transfer_service.h"

#include "common/async.h"
#include "common/logging.h"
#include "features/transfer_screen/application/file_copy.h"
#include "features/transfer_screen/application/frame_sender.h"
#include "features/transfer_screen/application/link_feed.h"
#include "features/transfer_screen/application/receive_worker.h"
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

// Keeps a link that the service gave up alive until it has ended, whoever else lets go of it, so a closing
// handshake can finish. What still arrives on it is dropped: a link holds its messages (and its completion) until
// someone reads them.
void releaseWhenCompleted(const PeerLinkPtr &link)
{
    if (link->isCompleted())
        return;
    QObject::connect(link.get(), &PeerLink::binaryMessageReceived, link.get(), [] {});
    QObject::connect(
        link.get(), &PeerLink::completed, link.get(), [keep = link] {}, Qt::SingleShotConnection);
}

void forwardFailure(QPromise<void> &promise)
{
    promise.setException(std::current_exception());
    promise.finish();
}

} // namespace

// Everything that belongs to one link. Members are declared so that the link outlives the parts that use it.
struct TransferService::LinkSession {
    LinkSession(PeerLinkPtr peerLink, const QString &temporaryDirectory)
        : link(std::move(peerLink))
        , worker(temporaryDirectory)
        , feed(*link, worker)
        , sender(*link)
    { }

    PeerLinkPtr link;
    ReceiveWorker worker;
    LinkFeed feed;
    FrameSender sender;
};

TransferService::TransferService(PathProvider &paths, FilePicker &picker, FileSelector &selector)
    : _paths(paths)
    , _picker(picker)
    , _selector(selector)
{ }

TransferService::~TransferService() = default;

void TransferService::connect(PeerLinkPtr link)
{
    _retireSession();
    _session = std::make_unique<LinkSession>(std::move(link), _paths.temporaryDirectory().value_or(QString()));
    LinkSession &session = *_session;
    PeerLink *peer = session.link.get();
    // Connections made with the session's parts as context die with the session, so a retired link reaches nothing.
    QObject::connect(peer, &PeerLink::textMessageReceived, &session.worker,
        [peer] { qCWarning(lcTransfer) << "text message discarded on" << peer->toString(); });
    QObject::connect(peer, &PeerLink::completed, &session.worker, [this, &session] { _cleanup(session); });
    QObject::connect(&session.worker, &ReceiveWorker::textReceived, this,
        [this](const QString &text) { _publish(TextEvent { text }); });
    QObject::connect(
        &session.worker, &ReceiveWorker::fileReceived, this, [this](const QString &name, const QString &path) {
            _publish(FileEvent { std::make_shared<FileEntry>(FileEntry { name, path, false, false }) });
        });
    QObject::connect(&session.sender, &FrameSender::fileSent, this, [this](const QString &name, const QString &path) {
        _publish(FileEvent { std::make_shared<FileEntry>(FileEntry { name, path, true, false }) });
    });
}

void TransferService::sendText(const QString &text)
{
    if (!_session) {
        qCWarning(lcTransfer) << "text not sent: no link";
        return;
    }
    _session->sender.sendText(text);
}

QFuture<void> TransferService::sendFile(const QString &path)
{
    if (!_session)
        return Async::failed(u"no link to send %1 on"_s.arg(path));
    return _session->sender.sendFile(path);
}

QFuture<void> TransferService::pickFiles()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _picker.pickFilesToOpen().then(this, [this, promise](QFuture<std::optional<QStringList>> picked) {
        try {
            _sendInTurn(picked.result().value_or(QStringList()), 0, promise);
        } catch (...) {
            forwardFailure(*promise);
        }
    });
    return promise->future();
}

void TransferService::_sendInTurn(
    const QStringList &paths, qsizetype index, const std::shared_ptr<QPromise<void>> &promise)
{
    if (index == paths.size()) {
        promise->finish();
        return;
    }
    sendFile(paths.at(index)).then(this, [this, paths, index, promise](QFuture<void> sent) {
        try {
            sent.waitForFinished();
        } catch (...) {
            forwardFailure(*promise);
            return;
        }
        _sendInTurn(paths, index + 1, promise);
    });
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
                if (!chosen) {
                    entry->isSaved = true;
                    return Async::ready();
                }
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
    if (!_session)
        return;
    const PeerLinkPtr link = _session->link;
    _retireSession();
    link->close();
}

void TransferService::_cleanup(LinkSession &session)
{
    session.worker.stop();
    session.link->close();
}

void TransferService::_retireSession()
{
    if (!_session)
        return;
    _session->worker.stop();
    _session->sender.stop(u"the link was replaced or closed"_s);
    releaseWhenCompleted(_session->link);
    _session.reset();
}

void TransferService::_publish(const TransferEvent &event)
{
    QMetaObject::invokeMethod(
        this, [this, event] { Q_EMIT transferEvent(event); }, Qt::QueuedConnection);
}

#include "features/transfer_screen/application/frame_sender.h"

#include "common/async.h"
#include "common/logging.h"
#include "link/peer_link.h"
#include "wire/transfer_frames.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

void fail(QPromise<void> &promise, const QString &reason)
{
    promise.setException(TavrinError(reason));
    promise.finish();
}

QString describe(const FileBlockFailure &failure, const QString &path)
{
    switch (failure.kind) {
    case FileBlockFailure::Kind::Shorter:
        return u"%1 became shorter while it was sent"_s.arg(path);
    case FileBlockFailure::Kind::Longer:
        return u"%1 became longer while it was sent"_s.arg(path);
    case FileBlockFailure::Kind::Unreadable:
        break;
    }
    return u"cannot read %1: %2"_s.arg(path, failure.error);
}

} // namespace

FrameSender::FrameSender(PeerLink &link, QObject *parent)
    : QObject(parent)
    , _link(link)
{
    connect(&_link, &PeerLink::bytesWritten, this, &FrameSender::_onWritten);
    connect(&_link, &PeerLink::fileBlockFailed, this, &FrameSender::_onBlockFailed);
    connect(&_link, &PeerLink::completed, this, [this](PeerLink::Completion how) {
        if (how == PeerLink::Completion::Cancelled) {
            _onCancelledByPeer();
            return;
        }
        stop(u"the link has ended"_s);
    });
}

FrameSender::~FrameSender()
{
    stop(u"the link was given up"_s);
}

FileEntryPtr FrameSender::entryFor(const QString &path)
{
    const QFileInfo file(path);
    auto entry = std::make_shared<FileEntry>(FileEntry { file.fileName(), path, true, false });
    entry->size = file.size();
    entry->state = FileState::Waiting;
    entry->time = QDateTime::currentDateTime();
    return entry;
}

std::optional<quint64> FrameSender::sendText(const QString &text)
{
    if (_brokenReason) {
        qCWarning(lcTransfer) << "text not sent:" << *_brokenReason;
        return std::nullopt;
    }
    FrameHead head = textFrameHead(text);
    // The peer refuses a longer header and stops reading the link, so such a text would end all receiving.
    if (head.header.size() > qsizetype(maxHeaderLength)) {
        qCWarning(lcTransfer) << "text not sent: its header would take" << head.header.size() << "bytes";
        return std::nullopt;
    }
    const bool waits = _streaming || !_texts.empty();
    const quint64 ticket = waits ? ++_lastTicket : 0;
    _texts.push_back(TextJob { std::move(head), ticket });
    _pump();
    return waits ? std::optional(ticket) : std::nullopt;
}

QFuture<void> FrameSender::sendFile(const FileEntryPtr &entry)
{
    if (_brokenReason)
        return Async::failed(*_brokenReason);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    entry->state = FileState::Waiting;
    _files.push_back(FileJob { entry, promise });
    _pump();
    return promise->future();
}

void FrameSender::cancel(const FileEntryPtr &entry)
{
    if (_streaming && _streaming->entry == entry) {
        _stop(u"the file in flight was cancelled"_s, FileState::Cancelled, false);
        return;
    }
    // A file handed over whole is left to finish: its last blocks may be in the network already.
    const auto waiting
        = std::find_if(_files.begin(), _files.end(), [&](const FileJob &job) { return job.entry == entry; });
    if (waiting == _files.end())
        return;
    const FileJob dropped = *waiting;
    _files.erase(waiting);
    Q_EMIT fileStopped(dropped.entry, FileState::Cancelled, false);
    dropped.promise->finish();
}

void FrameSender::_onCancelledByPeer()
{
    const QString reason = u"the peer cancelled the file"_s;
    // The peer cancels only a file it is receiving: the first one the network has not taken whole, before the one
    // streaming; with none, the one the network took last, whose bytes were still on their way or waiting for the
    // peer's disk.
    if (!_handedFiles.empty()) {
        const OpenFile cancelled = std::move(_handedFiles.front());
        _handedFiles.pop_front();
        Q_EMIT fileStopped(cancelled.entry, FileState::Cancelled, true);
        cancelled.promise->finish();
        stop(reason);
        return;
    }
    if (!_streaming && _lastSent)
        Q_EMIT fileStopped(std::exchange(_lastSent, nullptr), FileState::Cancelled, true);
    _stop(reason, FileState::Cancelled, true);
}

void FrameSender::_onBlockFailed(const FileBlockFailure &failure)
{
    // The link reports it after everything before the block was written, so it belongs to the first file that the
    // network has not taken whole.
    const FileEntryPtr file = !_handedFiles.empty() ? _handedFiles.front().entry
        : _streaming                                ? _streaming->entry
                                                    : nullptr;
    if (!file || _brokenReason)
        return;
    const QString reason = describe(failure, file->path);
    qCWarning(lcTransfer) << reason;
    stop(reason);
}

void FrameSender::_onWritten(qint64 bytes)
{
    _written += bytes;
    while (!_handedFiles.empty() && _handedFiles.front().bodyStart + _handedFiles.front().size <= _written) {
        const OpenFile sent = std::move(_handedFiles.front());
        _handedFiles.pop_front();
        _lastSent = sent.entry;
        Q_EMIT fileSent(sent.entry);
        sent.promise->finish();
    }
    // The file the network is taking now.
    if (!_handedFiles.empty())
        _reportProgress(_handedFiles.front());
    else if (_streaming)
        _reportProgress(*_streaming);
    _pump();
}

void FrameSender::_failHanded(const QString &reason)
{
    for (const OpenFile &file : std::exchange(_handedFiles, {})) {
        Q_EMIT fileStopped(file.entry, FileState::Failed, false);
        fail(*file.promise, reason);
    }
}

void FrameSender::stop(const QString &reason)
{
    _failHanded(reason);
    _stop(reason, FileState::Failed, false);
}

void FrameSender::_stop(const QString &reason, FileState state, bool byPeer)
{
    if (_brokenReason)
        return;
    _brokenReason = reason;
    if (_streaming) {
        OpenFile cut = std::move(*_streaming);
        _streaming.reset();
        // The peer already expects the rest of the body; only ending the link tells it that nothing more will come,
        // and whether this side cancelled.
        qCWarning(lcTransfer) << "file send cut short, closing the link:" << reason;
        if (state == FileState::Cancelled && !byPeer)
            _link.cancelTransfer();
        else
            _link.close();
        Q_EMIT fileStopped(cut.entry, state, byPeer);
        // A cancelled file is not a failure to tell about: its row says what became of it.
        if (state == FileState::Cancelled)
            cut.promise->finish();
        else
            fail(*cut.promise, reason);
    }
    for (const TextJob &text : std::exchange(_texts, {})) {
        if (text.ticket)
            Q_EMIT textLeft(text.ticket, false);
    }
    for (const FileJob &job : std::exchange(_files, {})) {
        Q_EMIT fileStopped(job.entry, FileState::Failed, false);
        fail(*job.promise, reason);
    }
}

void FrameSender::_pump()
{
    // A promise finished here may run its waiter's code at once, and that code may queue the next frame.
    if (_pumping)
        return;
    QScopedValueRollback guard(_pumping, true);
    while (!_brokenReason) {
        if (_streaming) {
            if (!_streamBody())
                return;
            continue;
        }
        if (!_texts.empty()) {
            const TextJob text = std::move(_texts.front());
            _texts.pop_front();
            _writeFrameStart(text.head);
            if (text.ticket)
                Q_EMIT textLeft(text.ticket, true);
            continue;
        }
        std::optional<OpenFile> next = _openNextWaiting();
        if (!next)
            return;
        _startFile(std::move(*next));
    }
}

void FrameSender::_hand(const QByteArray &message)
{
    _handed += message.size();
    _link.sendBinaryMessage(message);
}

void FrameSender::_hand(const FileBlock &block)
{
    _handed += block.size;
    _link.sendFileBlock(block);
}

void FrameSender::_writeFrameStart(const FrameHead &head)
{
    _hand(head.headerLength);
    _hand(head.header);
}

std::optional<FrameSender::OpenFile> FrameSender::_openNextWaiting()
{
    while (!_files.empty()) {
        const FileJob job = std::move(_files.front());
        _files.pop_front();
        QFile file(job.entry->path);
        const bool opened = file.open(QIODevice::ReadOnly);
        if (auto descriptor = opened ? FileBlock::duplicate(file.handle()) : nullptr) {
            const qint64 size = file.size();
            return OpenFile { std::move(descriptor), job.entry, job.promise, size, size, 0, ProgressMeter() };
        }
        // Nothing of this frame is on the link yet, so the frames behind it can still go.
        Q_EMIT fileStopped(job.entry, FileState::Failed, false);
        const QString error = opened ? qt_error_string(errno) : file.errorString();
        fail(*job.promise, u"cannot read %1: %2"_s.arg(job.entry->path, error));
    }
    return std::nullopt;
}

void FrameSender::_startFile(OpenFile file)
{
    FileEntry &entry = *file.entry;
    entry.name = QFileInfo(entry.path).fileName();
    entry.size = file.size;
    entry.bytesDone = 0;
    entry.state = FileState::Moving;
    _writeFrameStart(fileFrameHead(entry.name, entry.size));
    file.bodyStart = _handed;
    file.meter.advance(0);
    const FileEntryPtr started = file.entry;
    _streaming = std::move(file);
    Q_EMIT fileMoved(started);
}

bool FrameSender::_streamBody()
{
    OpenFile &current = *_streaming;
    // Handed over in batches from half the limit: each batch costs the link's thread a wake-up.
    if (_link.bytesToWrite() <= maxBytesInFlight / 2) {
        while (current.toSend > 0 && _link.bytesToWrite() < maxBytesInFlight) {
            const qint64 size = std::min(blockSize, current.toSend);
            const qint64 offset = current.size - current.toSend;
            current.toSend -= size;
            _hand(FileBlock { current.file, offset, size, current.toSend == 0 });
        }
    }
    if (current.toSend > 0)
        return false;
    _finishHandingOver();
    return true;
}

void FrameSender::_reportProgress(OpenFile &current)
{
    FileEntry &entry = *current.entry;
    entry.bytesDone = std::clamp(_written - current.bodyStart, entry.bytesDone, entry.size);
    if (!current.meter.advance(entry.bytesDone))
        return;
    entry.bytesPerSecond = current.meter.bytesPerSecond();
    Q_EMIT fileMoved(current.entry);
}

void FrameSender::_finishHandingOver()
{
    _handedFiles.push_back(std::move(*_streaming));
    _streaming.reset();
}

#include "features/transfer_screen/application/frame_sender.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "common/logging.h"
#include "common/thread_sanitizer.h"
#include "link/peer_link.h"
#include "wire/transfer_frames.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

// Marks the reads handed to the reader thread (common/thread_sanitizer.h).
constexpr char readerHandOff = 0;

void fail(QPromise<void> &promise, const QString &reason)
{
    promise.setException(TavrinError(reason));
    promise.finish();
}

// Fills `block` from the file's current position; on the body's `last` block, also looks for one byte more.
std::pair<QByteArray, bool> readFrom(QFile &file, QByteArray block, bool last)
{
    const qint64 read = file.read(block.data(), block.size());
    block.truncate(std::max<qint64>(read, 0));
    char extra = 0;
    const bool moreAfter = last && read > 0 && file.read(&extra, 1) > 0;
    return { std::move(block), moreAfter };
}

} // namespace

FrameSender::FrameSender(PeerLink &link, QObject *parent)
    : QObject(parent)
    , _link(link)
    , _mailbox(EventLoopMailbox::create())
{
    // One read at a time: blocks go out in file order.
    _reader.setMaxThreadCount(1);
    connect(&_link, &PeerLink::bytesWritten, this, &FrameSender::_pump);
    connect(&_link, &PeerLink::bytesWritten, this, [this] {
        if (_streaming)
            _reportProgress(*_streaming);
    });
    connect(&_link, &PeerLink::completed, this, [this](PeerLink::Completion how) {
        if (how == PeerLink::Completion::Cancelled)
            _onCancelledByPeer();
        else
            _stop(u"the link has ended"_s, FileState::Failed, false);
    });
}

FrameSender::~FrameSender()
{
    stop(u"the link was given up"_s);
    _mailbox->detach();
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
    const auto drop = [this](auto &queue, auto at) {
        const FileEntryPtr dropped = at->entry;
        const std::shared_ptr<QPromise<void>> promise = at->promise;
        queue.erase(at);
        Q_EMIT fileStopped(dropped, FileState::Cancelled, false);
        promise->finish();
    };
    // A file read ahead is not on the link yet either; its blocks still on their way are dropped as they come.
    const auto isEntry = [&](const auto &file) { return file.entry == entry; };
    if (const auto ahead = std::find_if(_ahead.begin(), _ahead.end(), isEntry); ahead != _ahead.end())
        drop(_ahead, ahead);
    else if (const auto waiting = std::find_if(_files.begin(), _files.end(), isEntry); waiting != _files.end())
        drop(_files, waiting);
}

void FrameSender::_onCancelledByPeer()
{
    // The peer cancels only a file it is receiving. With none streaming here, that is the last one handed over whole:
    // its last blocks were still in the network or waiting for the peer's disk.
    if (!_streaming && _lastSent)
        Q_EMIT fileStopped(std::exchange(_lastSent, nullptr), FileState::Cancelled, true);
    _stop(u"the peer cancelled the file"_s, FileState::Cancelled, true);
}

void FrameSender::stop(const QString &reason)
{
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
    for (const OpenFile &file : std::exchange(_ahead, {})) {
        Q_EMIT fileStopped(file.entry, FileState::Failed, false);
        fail(*file.promise, reason);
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
        if (_ahead.empty() && !_openNextWaiting())
            return;
        OpenFile next = std::move(_ahead.front());
        _ahead.pop_front();
        _startFile(std::move(next));
    }
}

void FrameSender::_writeFrameStart(const FrameHead &head)
{
    _link.sendBinaryMessage(head.headerLength);
    _link.sendBinaryMessage(head.header);
}

bool FrameSender::_openNextWaiting()
{
    while (!_files.empty()) {
        const FileJob job = std::move(_files.front());
        _files.pop_front();
        auto file = std::make_shared<QFile>(job.entry->path);
        if (file->open(QIODevice::ReadOnly)) {
            const qint64 size = file->size();
            _ahead.push_back(OpenFile { std::move(file), job.entry, job.promise, size, size, size, ProgressMeter() });
            return true;
        }
        // Nothing of this frame is on the link yet, so the frames behind it can still go.
        Q_EMIT fileStopped(job.entry, FileState::Failed, false);
        fail(*job.promise, u"cannot read %1: %2"_s.arg(job.entry->path, file->errorString()));
    }
    return false;
}

void FrameSender::_startFile(OpenFile file)
{
    FileEntry &entry = *file.entry;
    entry.name = QFileInfo(entry.path).fileName();
    entry.size = file.size;
    entry.bytesDone = 0;
    entry.state = FileState::Moving;
    _writeFrameStart(fileFrameHead(entry.name, entry.size));
    file.meter.advance(0);
    const FileEntryPtr started = file.entry;
    _streaming = std::move(file);
    Q_EMIT fileMoved(started);
}

// True once the whole body is out.
bool FrameSender::_streamBody()
{
    if (_streaming->toSend == 0) {
        _finishFile();
        return true;
    }
    _readAhead();
    return false;
}

void FrameSender::_readAhead()
{
    // Refilled in batches from half the limit: each block asked alone cost a wake-up of the reader thread.
    if (_link.bytesToWrite() + _reading > maxBytesInFlight / 2)
        return;
    while (_link.bytesToWrite() + _reading < maxBytesInFlight) {
        OpenFile *next = _nextToRead();
        if (!next)
            return;
        _readBlock(*next);
    }
}

FrameSender::OpenFile *FrameSender::_nextToRead()
{
    // Reads go in queue order, so only the last file opened can have blocks left.
    if (_streaming && _streaming->toRead > 0)
        return &*_streaming;
    if (!_ahead.empty() && _ahead.back().toRead > 0)
        return &_ahead.back();
    while (_ahead.size() < maxFilesAhead && _openNextWaiting()) {
        // An empty file has nothing to read.
        if (_ahead.back().toRead > 0)
            return &_ahead.back();
    }
    return nullptr;
}

// The reader runs one read at a time, in the order asked, prepares each block for the link and hands it back through
// the mailbox.
void FrameSender::_readBlock(OpenFile &current)
{
    const qint64 size = std::min(blockSize, current.toRead);
    const bool last = size == current.toRead;
    current.toRead -= size;
    _reading += size;
    std::function<void()> read = [this, mailbox = _mailbox, file = current.file, block = _blocks.acquire(size), last,
                                     preparation = _link.preparation()]() mutable {
        markTakenOver(&readerHandOff);
        const qint64 asked = block.size();
        auto [bytes, moreAfter] = readFrom(*file, std::move(block), last);
        PreparedMessage prepared = preparation.prepare(std::move(bytes));
        // The file travels back with the block, so that it is closed on the UI thread it belongs to.
        mailbox->post([this, file = std::move(file), asked, prepared = std::move(prepared), moreAfter] {
            _onBlockRead(file, asked, prepared, moreAfter);
        });
    };
    markHandedOff(&readerHandOff);
    _reader.start(std::move(read));
}

void FrameSender::_onBlockRead(
    const std::shared_ptr<QFile> &file, qint64 asked, const PreparedMessage &block, bool moreAfter)
{
    _reading -= asked;
    // The send was stopped, or the file read ahead was cancelled, while the block was read. A block of a file read
    // ahead comes only after every block of the files before it, by when that file is on the link.
    if (!_streaming || _streaming->file != file)
        return;
    OpenFile &current = *_streaming;
    // A regular file gives less than asked only at its end.
    if (block.bytes.size() < asked) {
        stop(u"%1 became shorter while it was sent"_s.arg(file->fileName()));
        return;
    }
    if (moreAfter) {
        stop(u"%1 became longer while it was sent"_s.arg(file->fileName()));
        return;
    }
    current.toSend -= block.bytes.size();
    _blocks.keep(block.bytes);
    _link.sendPreparedMessage(block);
    _reportProgress(current);
    _pump();
}

void FrameSender::_reportProgress(OpenFile &current)
{
    FileEntry &entry = *current.entry;
    // What the network took: what was handed over less what the link still holds (a text's few bytes at most besides).
    const qint64 handedOver = entry.size - current.toSend;
    entry.bytesDone = std::clamp(handedOver - _link.bytesToWrite(), entry.bytesDone, entry.size);
    if (!current.meter.advance(entry.bytesDone))
        return;
    entry.bytesPerSecond = current.meter.bytesPerSecond();
    Q_EMIT fileMoved(current.entry);
}

void FrameSender::_finishFile()
{
    OpenFile done = std::move(*_streaming);
    _streaming.reset();
    _lastSent = done.entry;
    Q_EMIT fileSent(done.entry);
    done.promise->finish();
}

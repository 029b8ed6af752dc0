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
    connect(&_link, &PeerLink::completed, this, [this] { stop(u"the link has ended"_s); });
}

FrameSender::~FrameSender()
{
    stop(u"the link was given up"_s);
    _mailbox->detach();
}

void FrameSender::sendText(const QString &text)
{
    if (_brokenReason) {
        qCWarning(lcTransfer) << "text not sent:" << *_brokenReason;
        return;
    }
    FrameHead head = textFrameHead(text);
    // The peer refuses a longer header and stops reading the link, so such a text would end all receiving.
    if (head.header.size() > qsizetype(maxHeaderLength)) {
        qCWarning(lcTransfer) << "text not sent: its header would take" << head.header.size() << "bytes";
        return;
    }
    _queue.push_back(TextJob { std::move(head) });
    _pump();
}

QFuture<void> FrameSender::sendFile(const QString &path)
{
    if (_brokenReason)
        return Async::failed(*_brokenReason);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _queue.push_back(FileJob { path, promise });
    _pump();
    return promise->future();
}

void FrameSender::stop(const QString &reason)
{
    if (_brokenReason)
        return;
    _brokenReason = reason;
    if (_streaming) {
        Streaming cut = std::move(*_streaming);
        _streaming.reset();
        // The peer already expects the rest of the body; only ending the link tells it that nothing more will come.
        qCWarning(lcTransfer) << "file send cut short, closing the link:" << reason;
        _link.close();
        fail(*cut.promise, reason);
    }
    for (auto &job : _queue) {
        if (auto *file = std::get_if<FileJob>(&job))
            fail(*file->promise, reason);
    }
    _queue.clear();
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
        if (_queue.empty())
            return;
        auto job = std::move(_queue.front());
        _queue.pop_front();
        if (auto *text = std::get_if<TextJob>(&job))
            _writeFrameStart(text->head);
        else
            _startFile(std::move(std::get<FileJob>(job)));
    }
}

void FrameSender::_writeFrameStart(const FrameHead &head)
{
    _link.sendBinaryMessage(head.headerLength);
    _link.sendBinaryMessage(head.header);
}

void FrameSender::_startFile(FileJob job)
{
    auto file = std::make_shared<QFile>(job.path);
    if (!file->open(QIODevice::ReadOnly)) {
        // Nothing of this frame is on the link yet, so the frames behind it can still go.
        fail(*job.promise, u"cannot read %1: %2"_s.arg(job.path, file->errorString()));
        return;
    }
    const QString name = QFileInfo(job.path).fileName();
    const qint64 size = file->size();
    _writeFrameStart(fileFrameHead(name, size));
    _streaming = Streaming { std::move(file), name, size, std::move(job.promise), size };
}

// Asks for blocks while the link and the reader hold less than the limit; true once the whole body is out.
bool FrameSender::_streamBody()
{
    Streaming &current = *_streaming;
    if (current.toSend == 0) {
        _finishFile();
        return true;
    }
    while (current.toRead > 0 && _link.bytesToWrite() + current.reading < maxBytesInFlight)
        _readBlock(current);
    return false;
}

// The reader runs one read at a time, in the order asked, prepares each block for the link and hands it back through
// the mailbox.
void FrameSender::_readBlock(Streaming &current)
{
    const qint64 size = std::min(blockSize, current.toRead);
    const bool last = size == current.toRead;
    current.toRead -= size;
    current.reading += size;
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
    // The send was stopped while the block was read.
    if (!_streaming || _streaming->file != file)
        return;
    Streaming &current = *_streaming;
    current.reading -= asked;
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
    _pump();
}

void FrameSender::_finishFile()
{
    Streaming done = std::move(*_streaming);
    _streaming.reset();
    Q_EMIT fileSent(done.name, done.file->fileName());
    done.promise->finish();
}

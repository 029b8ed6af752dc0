#include "link/link_session.h"

#include "common/event_loop_mailbox.h"
#include "common/logging.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/field.hpp>

#include <fcntl.h>

#include <iterator>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

namespace {

// Bytes delivered to the UI thread but not taken yet; reading waits above this.
constexpr qint64 maxUnreleasedBytes = 8 * 1024 * 1024;
// A peer chooses a message's length; a longer one ends the link rather than being buffered. The transfer stream
// sends blocks of 1 MiB and headers of at most 16 MiB.
constexpr std::size_t maxMessageBytes = 64 * 1024 * 1024;
// A closing link waits for its queued messages to go out and for the peer's answer to the close frame (or, after the
// peer's own close frame, for the peer to end the connection). A peer that reads nothing or never answers would keep
// the link, and its descriptor, for ever: after this long the connection is dropped. Ample on a LAN for the handshake
// and for the few MiB a sender queues.
constexpr std::chrono::seconds closeDeadline(5);
// Text messages are dropped with one log line for all those of a second, so a flood of them costs no line each.
constexpr std::chrono::seconds droppedTextsReportPeriod(1);
// A write gathers queued messages up to this many payload bytes (thousands of texts), and file blocks as long as they
// fit in the block buffer (one 1 MiB block alone, or many small files' blocks).
constexpr qint64 gatherBytes = 256 * 1024;
// Written bytes are reported once the queue has run dry or this many have gathered: each report wakes the owner's
// thread (one a block was a good part of a sender's CPU), and a sender refills the queue from them, so one that keeps
// more than this queued hands over more before the link runs out.
constexpr qint64 reportBatchBytes = 2 * 1024 * 1024;
// When a file block has to wait for the disk, this much of the file after it is fetched into the page cache meanwhile.
constexpr qint64 fetchAheadBytes = 8 * 1024 * 1024;
// The block buffer: a sender's block fits (FrameSender::blockSize), and stays in the core's cache between the read and
// the write.
constexpr qint64 blockBufferBytes = 1024 * 1024;

// A close status of the range kept for applications: the user cancelled the file in flight. A peer that does not know
// it sees an ordinary close.
constexpr std::uint16_t transferCancelledStatus = 4000;

// The status a close frame carries: a refusal says whether the peer may try again later.
websocket::close_reason closeReasonFor(LinkSession::CloseReason reason)
{
    switch (reason) {
    case LinkSession::CloseReason::Cancelled:
        return transferCancelledStatus;
    case LinkSession::CloseReason::NotAllowed:
        return websocket::close_code::policy_error;
    case LinkSession::CloseReason::Busy:
        return websocket::close_code::try_again_later;
    case LinkSession::CloseReason::Normal:
        break;
    }
    return websocket::close_code::normal;
}

QString ipv4Text(const boost::asio::ip::tcp::socket &socket)
{
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    if (error)
        return QStringLiteral("0.0.0.0");
    const boost::asio::ip::address address = endpoint.address();
    if (address.is_v4())
        return QString::fromStdString(address.to_string());
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return QString::fromStdString(address.to_v6().to_v4().to_string());
    return QStringLiteral("0.0.0.0");
}

} // namespace

LinkSession::LinkSession(Socket socket, beast::role_type role, ConnectionLimit::Slot slot)
    : _socket(std::move(socket))
    , _role(role)
    , _slot(std::move(slot))
    , _peerAddress(ipv4Text(beast::get_lowest_layer(_socket)))
    , _readBuffer(maxMessageBytes)
    , _closeDeadline(_socket.get_executor())
    , _droppedTextsReport(_socket.get_executor())
{
    // The stream owns the callback, so it cannot outlive this session.
    _socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind != websocket::frame_type::close)
            return;
        _peerClosing = true;
        _startCloseDeadline();
    });
}

LinkSession::~LinkSession() = default;

void LinkSession::configure(Socket &socket)
{
    socket.read_message_max(maxMessageBytes);
    // No headers beyond the handshake's own. Beast's timeouts and pings stay off, as by default: a vanished peer is
    // noticed when the connection fails, and closing has a deadline of its own.
    socket.set_option(websocket::stream_base::decorator(
        [](websocket::request_type &request) { request.erase(http::field::user_agent); }));
    socket.set_option(websocket::stream_base::decorator(
        [](websocket::response_type &response) { response.erase(http::field::server); }));
}

void LinkSession::start(std::shared_ptr<EventLoopMailbox> mailbox, LinkSessionEvents *events,
    boost::asio::io_context::executor_type fileReads)
{
    _post([mailbox = std::move(mailbox), events, fileReads](LinkSession &self) {
        self._mailbox = mailbox;
        self._events = events;
        self._fileReads = fileReads;
        self._socket.next_layer().whenFree([weak = self.weak_from_this()] {
            if (const auto session = weak.lock())
                session->_writeNext();
        });
        self._readMore();
    });
}

void LinkSession::send(const QByteArray &message)
{
    _queue(message);
}

void LinkSession::sendFileBlock(const FileBlock &block)
{
    _queue(block);
}

void LinkSession::_queue(Outgoing outgoing)
{
    bool firstWaiting = false;
    {
        const std::lock_guard lock(_inboxLock);
        firstWaiting = _inbox.empty();
        _inbox.push_back(std::move(outgoing));
    }
    // Posted before anything the caller posts later, so messages sent before a close still go out ahead of it.
    if (firstWaiting)
        _post([](LinkSession &self) { self._takeInbox(); });
}

void LinkSession::release(qint64 bytes)
{
    _post([bytes](LinkSession &self) {
        self._unreleased -= bytes;
        self._readMore();
    });
}

void LinkSession::setReadPaused(bool paused)
{
    _post([paused](LinkSession &self) {
        self._paused = paused;
        self._readMore();
    });
}

void LinkSession::close(CloseReason reason)
{
    _post([reason](LinkSession &self) {
        self._closeReason = reason;
        self._startClosing();
    });
}

void LinkSession::abandon()
{
    _post([](LinkSession &self) {
        self._events = nullptr;
        self._dropQueue();
        self._startClosing();
    });
}

void LinkSession::_startClosing()
{
    _closeWanted = true;
    _startCloseDeadline();
    _closeIfDrained();
    // The close handshake completes on the read side, so read now whatever the owner asked.
    _readMore();
}

void LinkSession::_post(std::function<void(LinkSession &)> work)
{
    boost::asio::post(_socket.get_executor(), [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void LinkSession::_takeInbox()
{
    std::vector<Outgoing> taken;
    {
        const std::lock_guard lock(_inboxLock);
        taken.swap(_inbox);
    }
    if (_closeWanted || _finished)
        return;
    std::move(taken.begin(), taken.end(), std::back_inserter(_writeQueue));
    _writeNext();
}

void LinkSession::_readMore()
{
    if (_reading || _finished || !_mailbox)
        return;
    const bool held = _paused || _unreleased >= maxUnreleasedBytes;
    if (held && !_closeWanted)
        return;
    _reading = true;
    _socket.async_read(_readBuffer,
        [self = shared_from_this()](beast::error_code error, std::size_t bytes) { self->_onRead(error, bytes); });
}

void LinkSession::_onRead(beast::error_code error, std::size_t bytes)
{
    _reading = false;
    if (error) {
        if (error == websocket::error::closed)
            _finish(_closedCompletion());
        // Our own close frame is out: its completion tells how the link ended.
        else if (!_closeSent)
            _finish(PeerLink::Completion::Error);
        return;
    }
    if (_socket.got_text()) {
        _dropText();
    } else {
        _unreleased += qint64(bytes);
        _report([message = _readBuffer.take()](LinkSessionEvents &events) { events.onBinaryMessage(message); });
    }
    _readMore();
}

void LinkSession::_dropText()
{
    _readBuffer.take();
    if (_droppedTexts++ > 0)
        return;
    _droppedTextsReport.expires_after(droppedTextsReportPeriod);
    _droppedTextsReport.async_wait([self = shared_from_this()](beast::error_code) {
        qCWarning(lcLink, "dropped %lld text messages from %s", qlonglong(self->_droppedTexts),
            qUtf8Printable(self->_peerAddress));
        self->_droppedTexts = 0;
    });
}

void LinkSession::_startCloseDeadline()
{
    if (_closeDeadlineSet || _finished)
        return;
    _closeDeadlineSet = true;
    _closeDeadline.expires_after(closeDeadline);
    _closeDeadline.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error)
            self->_finish(PeerLink::Completion::Error);
    });
}

void LinkSession::_writeNext()
{
    GatedSocket &gate = _socket.next_layer();
    if (!_writing.isEmpty() || _readingFromDisk || _writeQueue.empty() || _peerClosing || _finished || !gate.isFree())
        return;
    while (!_writeQueue.empty()) {
        if (const auto *message = std::get_if<QByteArray>(&_writeQueue.front())) {
            if (_writing.payloadBytes() >= gatherBytes)
                break;
            _writing.append(*message, masks() ? std::optional(freshMaskKey()) : std::nullopt);
        } else if (!_gatherBlock(std::get<FileBlock>(_writeQueue.front()))) {
            break;
        }
        _writeQueue.pop_front();
    }
    if (_writing.isEmpty()) {
        // The front block waits for the disk, or failed with nothing before it.
        _reportFailure();
        _closeIfDrained();
        return;
    }
    gate.writeFrames(_writing.buffers(),
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->_onWritten(error); });
}

bool LinkSession::_gatherBlock(const FileBlock &block)
{
    if (!_frontRead) {
        if (!_blockRoomFor(block.size))
            return false;
        _frontRead.emplace(block, _blockBytes.get() + _blockBytesUsed);
        _frontRead->go(false);
    }
    if (_frontRead->wouldWait()) {
        // A block that must wait for the disk goes first in a write of its own, so what is gathered goes now.
        if (!_writing.isEmpty())
            _frontRead.reset();
        else
            _readFromDisk(block);
        return false;
    }
    if (const std::optional<FileBlockFailure> failure = _frontRead->failure()) {
        _frontRead.reset();
        _failBlock(*failure);
        return false;
    }
    _frontRead.reset();
    char *bytes = _blockBytes.get() + _blockBytesUsed;
    _blockBytesUsed += block.size;
    const QByteArray payload = QByteArray::fromRawData(bytes, block.size);
    if (masks()) {
        const MaskKey key = freshMaskKey();
        applyMask(bytes, bytes, std::size_t(block.size), key);
        _writing.appendMasked(payload, key);
    } else {
        _writing.append(payload, std::nullopt);
    }
    return true;
}

bool LinkSession::_blockRoomFor(qint64 size)
{
    if (_blockBytesUsed == 0 && _blockBytesSize < size) {
        _blockBytesSize = std::max(size, blockBufferBytes);
        _blockBytes.reset(new char[std::size_t(_blockBytesSize)]);
    }
    return _blockBytesUsed + size <= _blockBytesSize;
}

void LinkSession::_readFromDisk(const FileBlock &block)
{
    _readingFromDisk = true;
    boost::asio::post(*_fileReads, [self = shared_from_this(), block] {
        self->_frontRead->go(true);
        self->_post([](LinkSession &me) {
            me._readingFromDisk = false;
            if (std::exchange(me._frontDropped, false))
                me._frontRead.reset();
            me._writeNext();
        });
        // What follows in the file is likely not in the page cache either: the disk reads it while this block goes
        // out.
        posix_fadvise(block.file->get(), block.offset + block.size, fetchAheadBytes, POSIX_FADV_WILLNEED);
    });
}

void LinkSession::_failBlock(const FileBlockFailure &failure)
{
    // The peer would read whatever follows as the rest of the body: nothing more goes before the close frame.
    qCWarning(lcLink, "file block not sent to %s, closing the link", qUtf8Printable(_peerAddress));
    _failure = failure;
    _dropQueue();
    _startClosing();
}

void LinkSession::_reportFailure()
{
    if (const std::optional<FileBlockFailure> failure = std::exchange(_failure, std::nullopt))
        _report([failure = *failure](LinkSessionEvents &events) { events.onFileBlockFailed(failure); });
}

void LinkSession::_dropQueue()
{
    _writeQueue.clear();
    if (_readingFromDisk)
        _frontDropped = true;
    else
        _frontRead.reset();
}

void LinkSession::_onWritten(beast::error_code error)
{
    const qint64 written = _writing.payloadBytes();
    _writing.clear();
    _blockBytesUsed = 0;
    if (error) {
        _dropQueue();
        return;
    }
    _unreportedBytes += written;
    if (_writeQueue.empty() || _unreportedBytes >= reportBatchBytes)
        _reportWritten();
    _reportFailure();
    _writeNext();
    _closeIfDrained();
}

void LinkSession::_reportWritten()
{
    if (const qint64 written = std::exchange(_unreportedBytes, 0))
        _report([written](LinkSessionEvents &events) { events.onBytesWritten(written); });
}

void LinkSession::_closeIfDrained()
{
    if (!_closeWanted || _closeSent || !_writing.isEmpty() || _readingFromDisk || !_writeQueue.empty() || _finished)
        return;
    _closeSent = true;
    _socket.async_close(closeReasonFor(_closeReason), [self = shared_from_this()](beast::error_code error) {
        // Beast completes the close once the peer's close frame has come back, or fails.
        self->_finish(error ? PeerLink::Completion::Error : self->_closedCompletion());
    });
}

PeerLink::Completion LinkSession::_closedCompletion() const
{
    // Both ends may close at once: whichever close frame crossed ours, the peer's tells whether it turned us away. A
    // peer answers our own refusal with the same status.
    if (_closeReason != CloseReason::Normal)
        return PeerLink::Completion::Normal;
    switch (_socket.reason().code) {
    case websocket::close_code::policy_error:
        return PeerLink::Completion::Refused;
    case websocket::close_code::try_again_later:
        return PeerLink::Completion::Busy;
    case transferCancelledStatus:
        return PeerLink::Completion::Cancelled;
    default:
        return PeerLink::Completion::Normal;
    }
}

void LinkSession::_finish(PeerLink::Completion how)
{
    if (_finished)
        return;
    _finished = true;
    _reportWritten();
    _dropQueue();
    _closeDeadline.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(_socket).close(ignored);
    _slot.release();
    _report([how](LinkSessionEvents &events) { events.onFinished(how); });
}

void LinkSession::_report(std::function<void(LinkSessionEvents &)> call)
{
    if (!_mailbox || !_events)
        return;
    _mailbox->post([events = _events, call = std::move(call)] { call(*events); });
}

#include "link/link_session.h"

#include "common/event_loop_mailbox.h"
#include "common/logging.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/field.hpp>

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
// A write gathers queued messages up to this many payload bytes (one 1 MiB block alone, or thousands of texts).
constexpr qint64 gatherBytes = 256 * 1024;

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

void LinkSession::start(std::shared_ptr<EventLoopMailbox> mailbox, LinkSessionEvents *events)
{
    _post([mailbox = std::move(mailbox), events](LinkSession &self) {
        self._mailbox = mailbox;
        self._events = events;
        self._socket.next_layer().whenFree([weak = self.weak_from_this()] {
            if (const auto session = weak.lock())
                session->_writeNext();
        });
        self._readMore();
    });
}

void LinkSession::send(PreparedMessage message)
{
    bool firstWaiting = false;
    {
        const std::lock_guard lock(_inboxLock);
        firstWaiting = _inbox.empty();
        _inbox.push_back(std::move(message));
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
        self._closeWanted = true;
        self._startCloseDeadline();
        self._closeReason = reason;
        self._closeIfDrained();
        // The close handshake completes on the read side, so read now whatever the owner asked.
        self._readMore();
    });
}

void LinkSession::abandon()
{
    _post([](LinkSession &self) {
        self._events = nullptr;
        self._writeQueue.clear();
        self._closeWanted = true;
        self._startCloseDeadline();
        self._closeIfDrained();
        self._readMore();
    });
}

void LinkSession::_post(std::function<void(LinkSession &)> work)
{
    boost::asio::post(_socket.get_executor(), [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void LinkSession::_takeInbox()
{
    std::vector<PreparedMessage> taken;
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
    if (!_writing.isEmpty() || _writeQueue.empty() || _peerClosing || _finished || !gate.isFree())
        return;
    while (!_writeQueue.empty() && _writing.payloadBytes() < gatherBytes) {
        const PreparedMessage &next = _writeQueue.front();
        if (next.mask)
            _writing.appendMasked(next.bytes, *next.mask);
        else
            _writing.append(next.bytes, masks() ? std::optional(freshMaskKey()) : std::nullopt);
        _writeQueue.pop_front();
    }
    gate.writeFrames(_writing.buffers(),
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->_onWritten(error); });
}

void LinkSession::_onWritten(beast::error_code error)
{
    const qint64 written = _writing.payloadBytes();
    _writing.clear();
    if (error) {
        _writeQueue.clear();
        return;
    }
    _report([written](LinkSessionEvents &events) { events.onBytesWritten(written); });
    _writeNext();
    _closeIfDrained();
}

void LinkSession::_closeIfDrained()
{
    if (!_closeWanted || _closeSent || !_writing.isEmpty() || !_writeQueue.empty() || _finished)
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
    _writeQueue.clear();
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

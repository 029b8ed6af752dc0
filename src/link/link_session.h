#pragma once

#include "link/connection_limit.h"
#include "link/file_block.h"
#include "link/gated_socket.h"
#include "link/message_buffer.h"
#include "link/outgoing_frames.h"
#include "link/peer_link.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <QByteArray>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class EventLoopMailbox;

// What a link session reports to its owner on the UI thread. Calls arrive there through the owner's mailbox, in
// order: messages first, then at most one `onFinished`.
class LinkSessionEvents {
public:
    virtual void onBinaryMessage(const QByteArray &message) = 0;
    virtual void onBytesWritten(qint64 bytes) = 0;
    virtual void onFileBlockFailed(const FileBlockFailure &failure) = 0;
    virtual void onFinished(PeerLink::Completion how) = 0;

protected:
    ~LinkSessionEvents() = default;
};

// The I/O-thread half of one open WebSocket link, on Boost.Beast. Every public function may be called from the UI
// thread; the work is posted to the I/O thread, where all of the session's state lives. Sends go out in order, each
// message as one frame; messages queued together are written together (OutgoingFrames), through the socket's gate
// that keeps them apart from the control frames Beast sends by itself. A file block is read when its turn comes, into
// the session's block buffer, from the page cache right here or, if it is not there, on the file-read thread, which
// may wait for the disk and has the file's next few MiB fetched meanwhile; a client masks it in place, and small
// blocks are gathered into one write like small messages. Reading stops while the owner holds too many
// bytes it has not released yet, or while it asked for a pause: the link's read credit (see common/threads.h). Text
// messages are no part of any stream: they are dropped here, counted in one log line a second at most. Once either side
// starts to close, the connection is dropped after a deadline whatever the peer does.
class LinkSession : public std::enable_shared_from_this<LinkSession> {
public:
    using Socket = boost::beast::websocket::stream<GatedSocket>;

    // `socket` has finished its opening handshake as `role` (the client masks what it sends); `slot` counts it against
    // its server's limit until it is closed.
    LinkSession(Socket socket, boost::beast::role_type role, ConnectionLimit::Slot slot = {});
    ~LinkSession();

    // Options every link uses, set before the handshake so they apply to it too.
    static void configure(Socket &socket);

    const QString &peerAddress() const { return _peerAddress; }

    // Starts reading; events go to `events` through `mailbox` (calls after the owner detached it are dropped). File
    // blocks that must wait for the disk are read on `fileReads` (LinkIoThread::fileReads).
    void start(std::shared_ptr<EventLoopMailbox> mailbox, LinkSessionEvents *events,
        boost::asio::io_context::executor_type fileReads);
    void send(const QByteArray &message);
    // Sends the block's bytes as one message, or drops it and everything queued behind it, closes and reports why
    // (PeerLink::sendFileBlock).
    void sendFileBlock(const FileBlock &block);
    // The owner has taken `bytes` of delivered messages off the session's account.
    void release(qint64 bytes);
    void setReadPaused(bool paused);
    enum class CloseReason { Normal, NotAllowed, Busy, Cancelled };
    // Sends the close frame once every queued message has gone out.
    void close(CloseReason reason);
    // The owner is gone: close the link politely if it is still open.
    void abandon();

private:
    using Outgoing = std::variant<QByteArray, FileBlock>;

    // Whether what this side sends is masked (the client's side).
    bool masks() const { return _role == boost::beast::role_type::client; }
    void _post(std::function<void(LinkSession &)> work);
    void _queue(Outgoing outgoing);
    void _takeInbox();
    void _readMore();
    void _onRead(boost::beast::error_code error, std::size_t bytes);
    void _dropText();
    void _startCloseDeadline();
    // Sends the close frame once nothing is left to write; the connection is dropped after the deadline.
    void _startClosing();
    void _writeNext();
    // Adds the block at the front of the queue to the write being gathered; false while it cannot be added yet (no
    // room, or its bytes are not read yet) or at all (it failed).
    bool _gatherBlock(const FileBlock &block);
    // Room for `size` more bytes in the block buffer, which grows only while it holds nothing.
    bool _blockRoomFor(qint64 size);
    // Reads the rest of the front block on the file-read thread, which may wait for the disk.
    void _readFromDisk(const FileBlock &block);
    void _failBlock(const FileBlockFailure &failure);
    void _reportWritten();
    void _reportFailure();
    void _dropQueue();
    void _onWritten(boost::beast::error_code error);
    void _closeIfDrained();
    // After a completed closing handshake.
    PeerLink::Completion _closedCompletion() const;
    void _finish(PeerLink::Completion how);
    void _report(std::function<void(LinkSessionEvents &)> call);

    Socket _socket;
    const boost::beast::role_type _role;
    ConnectionLimit::Slot _slot;
    QString _peerAddress;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    LinkSessionEvents *_events = nullptr;
    MessageBuffer _readBuffer;
    // Messages sent from the owner's thread, taken by the I/O thread all at once: a burst of small messages costs one
    // post per batch rather than one each. The only state both threads touch.
    std::mutex _inboxLock;
    std::vector<Outgoing> _inbox;
    std::deque<Outgoing> _writeQueue;
    // The write under way; kept out of the queue, so clearing the queue cannot free what the socket still reads.
    OutgoingFrames _writing;
    std::optional<boost::asio::io_context::executor_type> _fileReads;
    // The bytes of the file blocks in `_writing`, in [0, _blockBytesUsed).
    std::unique_ptr<char[]> _blockBytes;
    qint64 _blockBytesSize = 0;
    qint64 _blockBytesUsed = 0;
    // The reading of the block at the front of the queue, while it waits for the disk.
    std::optional<FileBlockRead> _frontRead;
    // `_frontRead` is the file-read thread's until it is back.
    bool _readingFromDisk = false;
    // The queue was dropped while the disk was read: the read that comes back is for no block.
    bool _frontDropped = false;
    // A block failed: reported once the write before it has been.
    std::optional<FileBlockFailure> _failure;
    qint64 _unreleased = 0;
    // Written, not yet reported to the owner.
    qint64 _unreportedBytes = 0;
    boost::asio::steady_timer _closeDeadline;
    bool _closeDeadlineSet = false;
    // Text messages dropped since the last log line; the timer ends the second that line covers.
    qint64 _droppedTexts = 0;
    boost::asio::steady_timer _droppedTextsReport;
    bool _reading = false;
    // The peer's close frame has come: Beast answers it, and nothing may follow that answer.
    bool _peerClosing = false;
    bool _paused = false;
    bool _closeWanted = false;
    CloseReason _closeReason = CloseReason::Normal;
    bool _closeSent = false;
    bool _finished = false;
};

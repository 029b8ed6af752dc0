#pragma once

#include "common/byte_array_pool.h"
#include "link/prepared_message.h"
#include "wire/transfer_frames.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <optional>
#include <variant>

class EventLoopMailbox;
class PeerLink;
class QFile;

// Writes text and file frames to one link, one frame after the other: a frame issued while a file is streaming waits
// behind it, so the messages of two frames never interleave on the link. A file body is read block by block on a
// reader thread (a read that waits for the disk must not hold the UI thread), ahead of the link by at most
// `maxBytesInFlight` together with what the link holds, so memory stays flat whatever the file's size. A file body is
// prepared for the link on the reader thread too (a WebSocket client masks it there, while it is in that core's cache).
// A file body is exactly the size announced in its header; if that cannot hold (the file changed length, the link ended
// or the sender was stopped mid-frame) the link is closed so the peer never waits for bytes that will not come, and
// everything still queued fails.
class FrameSender : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 blockSize = 1024 * 1024;
    static constexpr qint64 maxBytesInFlight = 4 * blockSize;

    explicit FrameSender(PeerLink &link, QObject *parent = nullptr);
    ~FrameSender() override;

    // Queues one text frame. Dropped with a warning once the link is unusable, or when its header would be longer
    // than a reader accepts.
    void sendText(const QString &text);
    // Queues one file frame. Completes after the last block was handed to the link (right after `fileSent`), fails
    // when the file cannot be read or the frame cannot be finished.
    QFuture<void> sendFile(const QString &path);
    // Fails what is queued or streaming; the link is closed if a frame was cut short. Nothing is sent afterwards.
    void stop(const QString &reason);

Q_SIGNALS:
    // `name` is the name announced in the header, `path` the local file.
    void fileSent(const QString &name, const QString &path);

private:
    struct TextJob {
        FrameHead head;
    };
    struct FileJob {
        QString path;
        std::shared_ptr<QPromise<void>> promise;
    };
    struct Streaming {
        // Shared with the reader thread while a block is being read.
        std::shared_ptr<QFile> file;
        QString name;
        // Bytes of the body not yet handed to the link.
        qint64 toSend = 0;
        std::shared_ptr<QPromise<void>> promise;
        // Bytes not yet asked of the reader, and bytes asked that have not come back.
        qint64 toRead = 0;
        qint64 reading = 0;
    };

    void _pump();
    void _writeFrameStart(const FrameHead &head);
    void _startFile(FileJob job);
    bool _streamBody();
    void _readBlock(Streaming &current);
    // `block` holds what could be read of the `asked` bytes, prepared for the link; `moreAfter` tells whether the file
    // goes on after the body's last block.
    void _onBlockRead(const std::shared_ptr<QFile> &file, qint64 asked, const PreparedMessage &block, bool moreAfter);
    void _finishFile();

    PeerLink &_link;
    // Blocks the link holds or the reader fills: up to the in-flight limit, and one more.
    ByteArrayPool _blocks { maxBytesInFlight / blockSize + 2, blockSize };
    std::deque<std::variant<TextJob, FileJob>> _queue;
    std::optional<Streaming> _streaming;
    std::optional<QString> _brokenReason;
    bool _pumping = false;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    // Last, so that it is destroyed first: that waits for a read still running.
    QThreadPool _reader;
};

#pragma once

#include "common/byte_array_pool.h"
#include "features/transfer_screen/application/progress_meter.h"
#include "features/transfer_screen/domain/model/file_entry.h"
#include "link/peer_link.h"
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

class EventLoopMailbox;
class QFile;

// Writes text and file frames to one link, one frame after the other: a frame issued while a file is streaming waits
// behind it, so the messages of two frames never interleave on the link. Texts go before files that have not started
// (a file waiting in the queue is not on the link yet, and a text should not wait for all of them), so a text issued
// while a file streams goes out right after that file. A file body is read block by block on a
// reader thread (a read that waits for the disk must not hold the UI thread), ahead of the link by at most
// `maxBytesInFlight` together with what the link holds, so memory stays flat whatever the file's size. Once the file on
// the link has all its blocks asked for, the reader goes on with the files waiting behind it (up to `maxFilesAhead` of
// them opened), so a pick of many small files does not wait for a round trip to the reader between two files; a file
// read ahead still waits, and is dropped as such, until its header goes out. A file body is prepared for the link on
// the reader thread too (a WebSocket client masks it there, while it is in that core's cache).
// A file body is exactly the size announced in its header; if that cannot hold (the file changed length, the link ended
// or the sender was stopped mid-frame) the link is closed so the peer never waits for bytes that will not come, and
// everything still queued fails. Each file's entry is kept up to date while it moves: state, bytes done (those the
// network took) and rate, reported at most every ProgressMeter::interval; how it ended is told, for its owner to mark.
class FrameSender : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 blockSize = 1024 * 1024;
    static constexpr qint64 maxBytesInFlight = 4 * blockSize;
    // Files opened for reading ahead at most, besides the one on the link: each holds a descriptor until it is sent.
    static constexpr std::size_t maxFilesAhead = 32;

    explicit FrameSender(PeerLink &link, QObject *parent = nullptr);
    ~FrameSender() override;

    // A Waiting entry for sending the file at `path`, as it looks now (name, size, this moment).
    static FileEntryPtr entryFor(const QString &path);

    // Queues one text frame. Returns a ticket when the text waits behind a file; `textLeft` follows with it. Dropped
    // with a warning once the link is unusable, or when its header would be longer than a reader accepts.
    std::optional<quint64> sendText(const QString &text);
    // Queues one file frame for the entry's `path`; the entry is Waiting until its header goes out. Completes after the
    // last block was handed to the link (right after `fileSent`) or once the file was cancelled; fails when the file
    // cannot be read or the frame cannot be finished.
    QFuture<void> sendFile(const FileEntryPtr &entry);
    // Drops a waiting file from the queue; for the file streaming, ends the link telling the peer it was cancelled
    // (the body cannot stop halfway), which fails everything queued behind it.
    void cancel(const FileEntryPtr &entry);
    // Fails what is queued or streaming; the link is closed if a frame was cut short. Nothing is sent afterwards.
    void stop(const QString &reason);

Q_SIGNALS:
    // A waiting text went out (`isSent`), or will not go out on this link.
    void textLeft(quint64 ticket, bool isSent);
    // The entry left the queue for the link, or made progress.
    void fileMoved(const FileEntryPtr &entry);
    // Every byte of the entry's body was handed to the link.
    void fileSent(const FileEntryPtr &entry);
    // The entry ended before it was sent whole, or before the peer had it all, as `state` (Cancelled or Failed);
    // `byPeer`: the peer cancelled it.
    void fileStopped(const FileEntryPtr &entry, FileState state, bool byPeer);

private:
    struct TextJob {
        FrameHead head;
        // 0: nobody waits for this text to leave.
        quint64 ticket = 0;
    };
    struct FileJob {
        FileEntryPtr entry;
        std::shared_ptr<QPromise<void>> promise;
    };
    // A file opened for sending: the one on the link, or one read ahead of it.
    struct OpenFile {
        // Shared with the reader thread while a block is being read.
        std::shared_ptr<QFile> file;
        FileEntryPtr entry;
        std::shared_ptr<QPromise<void>> promise;
        // The body's size, as announced in its header.
        qint64 size = 0;
        // Bytes of the body not yet handed to the link.
        qint64 toSend = 0;
        // Bytes not yet asked of the reader.
        qint64 toRead = 0;
        ProgressMeter meter;
    };

    // Ends what is streaming and queued as `state`, closing the link if a body was cut short.
    void _stop(const QString &reason, FileState state, bool byPeer);
    void _onCancelledByPeer();
    void _pump();
    void _writeFrameStart(const FrameHead &head);
    // Opens the first waiting file that can be read into `_ahead`, failing those before it that cannot (nothing of
    // them is on the link); false when none is left.
    bool _openNextWaiting();
    void _startFile(OpenFile file);
    bool _streamBody();
    // Asks the reader for blocks, of the file on the link first and then of those behind it, while the link and the
    // reader hold less than the limit.
    void _readAhead();
    // The next file with blocks left to ask for; opens the next waiting file when all those opened have none.
    OpenFile *_nextToRead();
    void _readBlock(OpenFile &current);
    // `block` holds what could be read of the `asked` bytes, prepared for the link; `moreAfter` tells whether the file
    // goes on after the body's last block.
    void _onBlockRead(const std::shared_ptr<QFile> &file, qint64 asked, const PreparedMessage &block, bool moreAfter);
    void _finishFile();
    void _reportProgress(OpenFile &current);

    PeerLink &_link;
    // Blocks the link holds or the reader fills: up to the in-flight limit, and one more.
    ByteArrayPool _blocks { maxBytesInFlight / blockSize + 2, blockSize };
    std::deque<TextJob> _texts;
    std::deque<FileJob> _files;
    quint64 _lastTicket = 0;
    // The file whose frame is on the link, and the files read ahead behind it, in queue order.
    std::optional<OpenFile> _streaming;
    std::deque<OpenFile> _ahead;
    // Bytes asked of the reader that have not come back.
    qint64 _reading = 0;
    // The file most recently handed over whole, which the peer may still be receiving.
    FileEntryPtr _lastSent;
    std::optional<QString> _brokenReason;
    bool _pumping = false;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    // Last, so that it is destroyed first: that waits for a read still running.
    QThreadPool _reader;
};

#pragma once

#include "features/transfer_screen/application/progress_meter.h"
#include "features/transfer_screen/domain/model/file_entry.h"
#include "link/peer_link.h"
#include "wire/transfer_frames.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

// Writes text and file frames to one link, one frame after the other: a frame issued while a file is streaming waits
// behind it, so the messages of two frames never interleave on the link. Texts go before files that have not started
// (a file waiting in the queue is not on the link yet, and a text should not wait for all of them), so a text issued
// while a file streams goes out right after that file. A file body is handed to the link block by block
// (PeerLink::sendFileBlock: the link reads each block itself when its turn comes, where it writes it), ahead of the
// network by at most `maxBytesInFlight`, so memory stays flat whatever the file's size; once a file has all its blocks
// handed over, the next frame follows at once, so a pick of many small files flows without a pause between two files.
// A file body is exactly the size announced in its header; if that cannot hold (the file changed length, the link
// ended or the sender was stopped mid-frame) the link is closed so the peer never waits for bytes that will not come,
// and everything still queued fails. Each file's entry is kept up to date while it moves: state, bytes done (those the
// network took) and rate, reported at most every ProgressMeter::interval; how it ended is told, for its owner to mark:
// sent once the network took its last byte, so a file whose last blocks the link could not read, or that the link
// ended under, is not reported as sent.
class FrameSender : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 blockSize = 1024 * 1024;
    static constexpr qint64 maxBytesInFlight = 4 * blockSize;

    explicit FrameSender(PeerLink &link, QObject *parent = nullptr);
    ~FrameSender() override;

    // A Waiting entry for sending the file at `path`, as it looks now (name, size, this moment).
    static FileEntryPtr entryFor(const QString &path);

    // Queues one text frame. Returns a ticket when the text waits behind a file; `textLeft` follows with it. Dropped
    // with a warning once the link is unusable, or when its header would be longer than a reader accepts.
    std::optional<quint64> sendText(const QString &text);
    // Queues one file frame for the entry's `path`; the entry is Waiting until its header goes out. Completes once the
    // network took the body's last byte (right after `fileSent`) or once the file was cancelled; fails when the file
    // cannot be read or the frame cannot be finished.
    QFuture<void> sendFile(const FileEntryPtr &entry);
    // Drops a waiting file from the queue; for the file streaming, ends the link telling the peer it was cancelled
    // (the body cannot stop halfway), which fails everything queued behind it. A file handed over whole is left to
    // finish.
    void cancel(const FileEntryPtr &entry);
    // Fails what is queued, streaming or handed over but not yet taken by the network; the link is closed if a frame
    // was cut short. Nothing is sent afterwards.
    void stop(const QString &reason);

Q_SIGNALS:
    // A waiting text went out (`isSent`), or will not go out on this link.
    void textLeft(quint64 ticket, bool isSent);
    // The entry left the queue for the link, or made progress.
    void fileMoved(const FileEntryPtr &entry);
    // The network took every byte of the entry's body.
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
    // A file whose frame is on the link: with blocks left to hand over, or handed over whole until the network has
    // taken its last byte.
    struct OpenFile {
        // Shared with the blocks handed to the link.
        std::shared_ptr<const OwnedDescriptor> file;
        FileEntryPtr entry;
        std::shared_ptr<QPromise<void>> promise;
        // The body's size, as announced in its header.
        qint64 size = 0;
        // Bytes of the body not yet handed to the link.
        qint64 toSend = 0;
        // Where the body starts in all that was handed to the link.
        qint64 bodyStart = 0;
        ProgressMeter meter;
    };

    // Ends what is streaming and queued as `state`, closing the link if a body was cut short.
    void _stop(const QString &reason, FileState state, bool byPeer);
    void _onCancelledByPeer();
    void _onBlockFailed(const FileBlockFailure &failure);
    void _onWritten(qint64 bytes);
    // Fails the files handed over whole that the network has not taken whole.
    void _failHanded(const QString &reason);
    void _pump();
    void _hand(const QByteArray &message);
    void _hand(const FileBlock &block);
    void _writeFrameStart(const FrameHead &head);
    // The first waiting file that can be read, failing those before it that cannot (nothing of them is on the link);
    // nothing when none is left.
    std::optional<OpenFile> _openNextWaiting();
    void _startFile(OpenFile file);
    // True once the whole body is handed over.
    bool _streamBody();
    void _finishHandingOver();
    void _reportProgress(OpenFile &current);

    PeerLink &_link;
    std::deque<TextJob> _texts;
    std::deque<FileJob> _files;
    quint64 _lastTicket = 0;
    std::optional<OpenFile> _streaming;
    // In the order handed over.
    std::deque<OpenFile> _handedFiles;
    // Bytes handed to the link, and of those the bytes the network took, since the link's start.
    qint64 _handed = 0;
    qint64 _written = 0;
    // The file the network most recently took whole, which the peer may still be receiving.
    FileEntryPtr _lastSent;
    std::optional<QString> _brokenReason;
    bool _pumping = false;
};

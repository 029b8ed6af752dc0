#pragma once

#include "common/byte_array_pool.h"
#include "features/transfer_screen/application/transfer_frames.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <variant>

class PeerLink;
class QFile;

// Writes text and file frames to one link, one frame after the other: a frame issued while a file is streaming waits
// behind it, so the messages of two frames never interleave on the link. A file body is read block by block, and the
// next block is read only while the link holds less than `maxBytesInFlight`, so memory stays flat whatever the file's
// size. A file body is exactly the size announced in its header; if that cannot hold (the file changed length, the
// link ended or the sender was stopped mid-frame) the link is closed so the peer never waits for bytes that will not
// come, and everything still queued fails.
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
        std::unique_ptr<QFile> file;
        QString name;
        qint64 remaining = 0;
        std::shared_ptr<QPromise<void>> promise;
    };

    void _pump();
    void _writeFrameStart(const FrameHead &head);
    void _startFile(FileJob job);
    bool _streamBody();
    void _finishFile();

    PeerLink &_link;
    // Blocks in flight, and one being read.
    ByteArrayPool _blocks { maxBytesInFlight / blockSize + 2, blockSize };
    std::deque<std::variant<TextJob, FileJob>> _queue;
    std::optional<Streaming> _streaming;
    std::optional<QString> _brokenReason;
    bool _pumping = false;
};

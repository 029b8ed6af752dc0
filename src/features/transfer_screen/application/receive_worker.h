#pragma once

#include "features/transfer_screen/application/stream_receiver.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class EventLoopMailbox;
class QThread;

// The UI-thread handle of one link's receive worker: a named thread of its own that cuts the link's byte stream into
// frames, writes file bodies into the temporary directory and reports texts and completed files, in stream order.
// Messages fed before the thread is up are kept in order and reach this worker only. How calls cross between the two
// threads: see common/threads.h.
//
// It ends in one of two ways. When the link ends by itself, endInput() lets it finish everything it was given first,
// so nothing that arrived is lost, however far the disk lags behind the link. When this side lets go of the link (the
// screen is torn down, another link replaces it), stop() ends it at once and silences it.
class ReceiveWorker : public QObject {
    Q_OBJECT
public:
    // `temporaryDirectory` is where received files go; an empty path makes the first file frame fail the worker.
    explicit ReceiveWorker(
        const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite = {}, QObject *parent = nullptr);
    ~ReceiveWorker() override;

    // Hands one binary message of the link to the worker.
    void feed(const QByteArray &message);
    // Nothing more will be fed (the link has ended): the worker handles every message fed so far, reporting as
    // usual, removes a file the stream left incomplete, and ends; `drained` follows its last report.
    void endInput();
    // Stops the worker at its next waiting point: what was fed but not yet handled is dropped, a file in progress is
    // removed without a report, and nothing at all is emitted after this returns, `drained` included.
    void stop();

    // Bytes fed but not yet handled by the worker (0 once it has ended); the feeder's backlog credit.
    qint64 backlogBytes() const;

Q_SIGNALS:
    // The worker is running and takes input (its first message).
    void ready();
    void textReceived(const QString &text);
    // A file's header arrived: its row can show from now on.
    void fileBegun(const QString &name, qint64 size);
    // The file in progress has `bytesDone` bytes on disk; at most about ten reports a second.
    void fileProgressed(qint64 bytesDone, double bytesPerSecond);
    // `name` is the file's name as the peer sent it (last path component); `path` is where its bytes are.
    void fileReceived(const QString &name, const QString &path);
    // The worker has handled a message; `bytes` is the backlog left.
    void backlogShrunk(qint64 bytes);
    // After endInput(): every message fed before it has been handled and reported, and the worker has ended (at once
    // if it had already ended on a malformed stream).
    void drained();

private:
    // Re-emits the receiver's `report` as this object's `forwarded` on the UI thread, unless stopped by then.
    template<typename... Args>
    void _forward(void (StreamReceiver::*report)(Args...), void (ReceiveWorker::*forwarded)(Args...));
    // True once stopped or once the worker thread has ended: input is dropped and nothing is reported.
    bool _ended() const;
    // The UI thread learns that the worker thread has ended, behind every report that it sent.
    void _onThreadEnded();

    QThread *_thread;
    std::unique_ptr<StreamReceiver> _receiver;
    // Link messages to the worker thread; owned by the receiver, so it goes with it.
    EventLoopMailbox *_inbox;
    // The worker's reports to this object; detached when it goes.
    std::shared_ptr<EventLoopMailbox> _mailbox;
    qint64 _backlog = 0;
    bool _inputEnded = false;
    bool _stopped = false;
    bool _threadEnded = false;
};

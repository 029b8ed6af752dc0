#pragma once

#include "features/transfer_screen/application/stream_receiver.h"
#include "features/transfer_screen/application/transfer_event.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EventLoopMailbox;
class FilePicker;
class FileSelector;
class PathProvider;

// Sends and receives on the current link: writes text and file frames to it, runs one receive worker per link and
// turns the worker's reports into `transferEvent`s, and saves copies of listed files where the user picks. Serves
// one link at a time; connecting another link retires the previous one's worker. Lives on the UI thread.
class TransferService : public QObject {
    Q_OBJECT
public:
    // `beforeBodyWrite` goes to every receive worker (tests slow the disk down with it).
    TransferService(
        PathProvider &paths, FilePicker &picker, FileSelector &selector, BodyWriteHook beforeBodyWrite = {});
    ~TransferService() override;

    // Binds the service to `link`: stops the previous link's worker and sends, and starts a new worker fed with every
    // binary message of `link`. When `link` ends, its worker still handles everything that arrived on it and the
    // events follow; an incomplete file is removed. Sends issued from now on go to `link`.
    void connect(PeerLinkPtr link);
    // Publishes at once every event still waiting for its turn. A caller that records a text where it goes on the wire
    // calls it first: a file that already went onto the link has its event in that queue.
    void publishPending();
    // Queues one text frame on the current link; it goes out after the file in flight, before files still waiting.
    // Returns a ticket when it waits behind a file: a TextSentEvent with it follows.
    std::optional<quint64> sendText(const QString &text);
    // Queues one file frame on the current link; its FileStartedEvent (Waiting) is on its way. Completes once its last
    // block was handed to the link, with the sent FileEvent on its way, or once it was cancelled; fails when the file
    // cannot be read, and ends the link when the file changed length or the link went away mid-frame.
    QFuture<void> sendFile(const QString &path);
    // Lets the user pick files and sends them, like `sendFiles`.
    QFuture<void> pickFiles();
    // Queues the files in order on the current link. Completes once each was sent, cancelled or failed; fails with the
    // first failure, a file that cannot be read leaving the others to go.
    QFuture<void> sendFiles(const QStringList &paths);
    // Cancels a file: a waiting one leaves the queue; the one in flight, sent or received, ends the link telling the
    // peer (its body cannot stop halfway). The entry turns Cancelled at once and nothing partial is kept.
    void cancel(const FileEntryPtr &entry);
    // Copies the entry's file to a location the user picks and updates the entry in place. A dismissed dialog writes
    // nothing and leaves the entry as it was.
    QFuture<void> download(FileEntryPtr entry);
    // Ends the current link and stops its worker at once: what arrived but was not yet handled is dropped, with no
    // more events.
    void close();
    // Completes once everything that arrived on the current link has been published: after its last event once the
    // link has ended and its worker has caught up, or at once when the service holds no link.
    QFuture<void> receivedAll() const;

Q_SIGNALS:
    // Emitted from the event loop, in the order things happened; nothing is kept for a listener that connects later.
    void transferEvent(const TransferEvent &event);

private:
    struct ServedLink;

    void _cleanup(ServedLink &served);
    void _retireCurrent();
    // Turns the file being received into a stopped entry, if one was; the link ended under it.
    void _stopReceiving(ServedLink &served);
    // Marks the entry whole and tells so; called in turn.
    void _finishFile(const FileEntryPtr &entry);
    // An entry changes when its event is published, so that whoever lists it sees the change and its event together.
    void _publishStop(const FileEntryPtr &entry, FileState state, bool byPeer);
    void _publish(const TransferEvent &event);
    // Runs `call` from the event loop, after everything published before. Through a mailbox, which yields to the event
    // loop between short turns: thousands of files picked at once publish thousands of events.
    void _inTurn(std::function<void()> call);

    PathProvider &_paths;
    FilePicker &_picker;
    FileSelector &_selector;
    const BodyWriteHook _beforeBodyWrite;
    // Owned by the service: calls still posted when it goes are dropped with it.
    EventLoopMailbox *_turns;
    std::unique_ptr<ServedLink> _current;
};

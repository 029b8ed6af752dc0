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
    // Queues one text frame on the current link; it goes out after every frame issued before it.
    void sendText(const QString &text);
    // Queues one file frame on the current link. Completes once its last block was handed to the link, with the sent
    // FileEvent on its way; fails when the file cannot be read, and ends the link when the file changed length or the
    // link went away mid-frame.
    QFuture<void> sendFile(const QString &path);
    // Lets the user pick files and sends them one after the other; the first failure ends it.
    QFuture<void> pickFiles();
    // Sends the files one after the other on the current link; the first failure ends it.
    QFuture<void> sendFiles(const QStringList &paths);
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
    void _publish(const TransferEvent &event);
    // Runs `call` from the event loop, after everything published before.
    void _inTurn(std::function<void()> call);
    void _sendInTurn(const QStringList &paths, qsizetype index, const std::shared_ptr<QPromise<void>> &promise);

    PathProvider &_paths;
    FilePicker &_picker;
    FileSelector &_selector;
    const BodyWriteHook _beforeBodyWrite;
    std::unique_ptr<ServedLink> _current;
};

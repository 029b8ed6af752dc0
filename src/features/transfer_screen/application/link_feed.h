#pragma once

#include <QByteArray>
#include <QObject>

class PeerLink;
class ReceiveWorker;

// Feeds every binary message of a link to its receive worker, and pauses the link's reading while more than
// `maxBacklog` bytes wait for the worker: the receive worker's backlog credit (see common/threads.h).
class LinkFeed : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxBacklog = 4 * 1024 * 1024;

    // Both must outlive the feed.
    LinkFeed(PeerLink &link, ReceiveWorker &worker, QObject *parent = nullptr);

private:
    void _feed(const QByteArray &message);
    void _pauseWhile(bool full);

    PeerLink &_link;
    ReceiveWorker &_worker;
    bool _paused = false;
};

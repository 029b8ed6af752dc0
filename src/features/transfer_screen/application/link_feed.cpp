/*
 * Checks the backlog against the limit from both sides: a fed message can raise it above the limit
 * and pause the link, and a shrink report can bring it back and resume it.
 */
#include "features/transfer_screen/application/link_feed.h"

#include "features/transfer_screen/application/receive_worker.h"
#include "link/peer_link.h"

LinkFeed::LinkFeed(PeerLink &link, ReceiveWorker &worker, QObject *parent)
    : QObject(parent)
    , _link(link)
    , _worker(worker)
{
    connect(&_link, &PeerLink::binaryMessageReceived, this, &LinkFeed::_feed);
    connect(
        &_worker, &ReceiveWorker::backlogShrunk, this, [this](qint64 backlog) { _pauseWhile(backlog > maxBacklog); });
}

void LinkFeed::_feed(const QByteArray &message)
{
    _worker.feed(message);
    _pauseWhile(_worker.backlogBytes() > maxBacklog);
}

void LinkFeed::_pauseWhile(bool full)
{
    // Passes on changes only, so a run of messages over the limit pauses the link once.
    if (full == _paused)
        return;
    _paused = full;
    _link.setReceivePaused(full);
}

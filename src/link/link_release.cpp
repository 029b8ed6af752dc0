/*
 * Makes the link own itself through a connection's lambda, a cycle that `completed` breaks by
 * disconnecting.
 */
#include "link/link_release.h"

void releaseWhenCompleted(const PeerLinkPtr &link)
{
    if (link->isCompleted())
        return;
    QObject::connect(link.get(), &PeerLink::binaryMessageReceived, link.get(), [] {});
    QObject::connect(
        link.get(), &PeerLink::completed, link.get(), [keep = link] {}, Qt::SingleShotConnection);
}

#include "link/peer_link.h"

void PeerLink::sendFileBlock(const FileBlock &block)
{
    QByteArray bytes(block.size, Qt::Uninitialized);
    FileBlockRead read(block, bytes.data());
    read.go(true);
    if (read.isDone()) {
        sendBinaryMessage(bytes);
        return;
    }
    close();
    // Queued, as the link's own thread would report it: the caller may still be handing over blocks.
    QMetaObject::invokeMethod(
        this, [this, failure = *read.failure()] { Q_EMIT fileBlockFailed(failure); }, Qt::QueuedConnection);
}

#pragma once

#include "link/file_block.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One open link to a peer, carrying binary messages. Everything above the WebSocket server and client sees only this
// type, so the WebSocket library underneath can change without touching them. Lives on the UI thread.
class PeerLink : public QObject {
    Q_OBJECT
public:
    // Refused: the peer closed the link saying it does not take links from us (the WebSocket policy-violation
    // status), as a receiver that accepts only some peers does. Busy: the peer closed it saying it serves another
    // link and cannot take ours now (the WebSocket try-again-later status). Cancelled: the peer closed it because its
    // user cancelled the file in flight (`cancelTransfer`).
    enum class Completion { Normal, Error, Refused, Busy, Cancelled };
    Q_ENUM(Completion)
    // Why this side turns a link away; the peer's link completes Refused or Busy.
    enum class Refusal { NotAllowed, Busy };
    Q_ENUM(Refusal)

    using QObject::QObject;

    // Queues one binary message; it goes out in order after the ones queued before it.
    virtual void sendBinaryMessage(const QByteArray &message) = 0;
    // Queues one binary message of the block's bytes, read from its file when its turn comes, like
    // `sendBinaryMessage`. A block that cannot be read whole, or a last block that the file goes on after, is not sent:
    // the link drops what was queued behind it and closes, since the peer would take what follows for the rest of the
    // body, and tells why with `fileBlockFailed`. This default reads at once, on the caller's thread; a link with a
    // thread of its own reads there.
    virtual void sendFileBlock(const FileBlock &block);
    // Bytes queued but not yet taken by the network; a sender waits for `bytesWritten` while this is large.
    virtual qint64 bytesToWrite() const = 0;
    // While paused the link reads nothing more from the network (messages already read are still delivered): the
    // receive worker's backlog credit (see common/threads.h). A link that cannot pause ignores it.
    virtual void setReceivePaused(bool paused) { Q_UNUSED(paused) }
    // Starts the closing handshake; `completed` follows. Does nothing once completed.
    virtual void close() = 0;
    // Like `close`, telling the peer why this side does not take the link. A link that cannot say so just closes.
    virtual void refuse(Refusal why)
    {
        Q_UNUSED(why)
        close();
    }
    // Like `close`, telling the peer that this side's user cancelled the file in flight, which only ending the link can
    // stop; the peer's link completes Cancelled. A link that cannot say so just closes.
    virtual void cancelTransfer() { close(); }
    // The peer's IPv4 address as dotted text, "0.0.0.0" when unknown.
    virtual QString peerAddress() const = 0;
    // Text form for diagnostics.
    virtual QString toString() const = 0;

    bool isCompleted() const { return _completion.has_value(); }
    // How the stream ended; nothing while it goes on.
    std::optional<Completion> completion() const { return _completion; }

Q_SIGNALS:
    void binaryMessageReceived(const QByteArray &message);
    // Not part of the transfer stream; receivers discard it. The WebSocket link drops text messages before they get
    // here (a flood of them must cost the UI thread nothing), so only other links emit this.
    void textMessageReceived(const QString &message);
    void bytesWritten(qint64 bytes);
    // A block was not sent (`sendFileBlock`); emitted after the `bytesWritten` of everything queued before it.
    void fileBlockFailed(const FileBlockFailure &failure);
    // Emitted once, when the link's stream has ended: Normal after a close from either side, Error otherwise.
    void completed(PeerLink::Completion how);

protected:
    // Implementations call this exactly where the stream ends.
    void finish(Completion how)
    {
        if (_completion)
            return;
        _completion = how;
        Q_EMIT completed(how);
    }

private:
    std::optional<Completion> _completion;
};

// Links are shared by the route arguments, the screens and the transfer service; the last holder frees it on the
// event loop, so it may let go from inside one of the link's own signals.
using PeerLinkPtr = std::shared_ptr<PeerLink>;

inline PeerLinkPtr adoptLink(PeerLink *link)
{
    return PeerLinkPtr(link, [](PeerLink *l) { l->deleteLater(); });
}

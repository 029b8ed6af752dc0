#pragma once

#include "link/link_io_thread.h"
#include "link/link_session.h"
#include "link/peer_link.h"

#include <QList>

#include <memory>
#include <optional>

class EventLoopMailbox;

// A PeerLink over one open WebSocket whose I/O runs on the link I/O thread (LinkSession). Messages that arrive before
// anyone listens (the link is handed over through the event loop, and a peer may speak at once) are held and
// delivered in order, followed by the completion, as soon as a receiver connects to `binaryMessageReceived`; while
// they are held the session soon stops reading, so a peer cannot make us hold more than a few MiB.
class WebSocketLink final : public PeerLink, private LinkSessionEvents {
    Q_OBJECT
public:
    // `session` has finished its opening handshake; the link starts it and owns it from now on.
    WebSocketLink(LinkIoThread io, std::shared_ptr<LinkSession> session);
    ~WebSocketLink() override;

    void sendBinaryMessage(const QByteArray &message) override;
    void sendFileBlock(const FileBlock &block) override;
    qint64 bytesToWrite() const override;
    void setReceivePaused(bool paused) override;
    void close() override;
    void refuse(Refusal why) override;
    void cancelTransfer() override;
    QString peerAddress() const override;
    QString toString() const override;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void onBinaryMessage(const QByteArray &message) override;
    void onBytesWritten(qint64 bytes) override;
    void onFileBlockFailed(const FileBlockFailure &failure) override;
    void onFinished(Completion how) override;
    void _deliver(const QByteArray &message);
    void _releaseHeld();

    // Kept so the I/O thread outlives the session's last operations on our behalf.
    LinkIoThread _io;
    std::shared_ptr<LinkSession> _session;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    qint64 _bytesToWrite = 0;
    // Delivered but not yet given back to the session.
    qint64 _takenBytes = 0;
    QList<QByteArray> _held;
    std::optional<Completion> _heldCompletion;
};

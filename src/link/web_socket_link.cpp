/*
 * Passes sends and closes on to a `LinkSession` and turns what the session reports through the
 * `on...` methods into `PeerLink` signals. Messages that arrive before anyone listens wait in
 * `_held`, and the stream's end waits behind them, so a receiver sees every message before
 * `completed`. Delivered bytes are credited back to the session, which paces its reading.
 */
#include "link/web_socket_link.h"

#include "common/event_loop_mailbox.h"

#include <QMetaMethod>

namespace {

// Taken bytes go back to the session in batches of this size (the read credit, see common/threads.h); far below the
// session's limit, so holding back a batch never stops its reading.
constexpr qint64 releaseBatchBytes = 64 * 1024;

} // namespace

WebSocketLink::WebSocketLink(LinkIoThread io, std::shared_ptr<LinkSession> session)
    : _io(std::move(io))
    , _session(std::move(session))
    , _mailbox(EventLoopMailbox::create())
{
    _session->start(_mailbox, this, _io.fileReads().get_executor());
}

WebSocketLink::~WebSocketLink()
{
    _mailbox->detach();
    // A completion still waiting behind held messages does not count as completed, so a session
    // that already reported its end can be abandoned here too.
    if (!isCompleted())
        _session->abandon();
}

void WebSocketLink::sendBinaryMessage(const QByteArray &message)
{
    if (isCompleted())
        return;
    _bytesToWrite += message.size();
    _session->send(message);
}

void WebSocketLink::sendFileBlock(const FileBlock &block)
{
    if (isCompleted())
        return;
    // Counted by the block's declared size, before its bytes have been read.
    _bytesToWrite += block.size;
    _session->sendFileBlock(block);
}

qint64 WebSocketLink::bytesToWrite() const
{
    return _bytesToWrite;
}

void WebSocketLink::setReceivePaused(bool paused)
{
    _session->setReadPaused(paused);
}

void WebSocketLink::close()
{
    if (!isCompleted())
        _session->close(LinkSession::CloseReason::Normal);
}

void WebSocketLink::refuse(Refusal why)
{
    if (!isCompleted())
        _session->close(why == Refusal::Busy ? LinkSession::CloseReason::Busy : LinkSession::CloseReason::NotAllowed);
}

void WebSocketLink::cancelTransfer()
{
    if (!isCompleted())
        _session->close(LinkSession::CloseReason::Cancelled);
}

QString WebSocketLink::peerAddress() const
{
    return _session->peerAddress();
}

QString WebSocketLink::toString() const
{
    return QStringLiteral("WebSocketLink(%1)").arg(_session->peerAddress());
}

void WebSocketLink::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&PeerLink::binaryMessageReceived) && !_held.isEmpty())
        // Queued, so the receiver finishes setting up before the first message reaches it.
        QMetaObject::invokeMethod(this, &WebSocketLink::_releaseHeld, Qt::QueuedConnection);
}

void WebSocketLink::onBinaryMessage(const QByteArray &message)
{
    // A non-empty `_held` keeps later messages queueing even once a receiver is connected;
    // delivering them directly would overtake those waiting for `_releaseHeld`.
    if (!_held.isEmpty() || !isSignalConnected(QMetaMethod::fromSignal(&PeerLink::binaryMessageReceived))) {
        _held.append(message);
        return;
    }
    _deliver(message);
}

void WebSocketLink::onBytesWritten(qint64 bytes)
{
    _bytesToWrite -= bytes;
    Q_EMIT bytesWritten(bytes);
}

void WebSocketLink::onFileBlockFailed(const FileBlockFailure &failure)
{
    Q_EMIT fileBlockFailed(failure);
}

void WebSocketLink::onFinished(Completion how)
{
    // Bytes still queued when the stream ends will get no `onBytesWritten`, so the count is
    // cleared here.
    _bytesToWrite = 0;
    if (_held.isEmpty())
        finish(how);
    else
        _heldCompletion = how;
}

void WebSocketLink::_deliver(const QByteArray &message)
{
    Q_EMIT binaryMessageReceived(message);
    _takenBytes += message.size();
    // Two messages of 40 KiB: the first leaves 40 KiB uncredited, the second makes 80 KiB, which
    // is released whole. Held messages earn no credit until delivered.
    if (_takenBytes >= releaseBatchBytes) {
        _session->release(_takenBytes);
        _takenBytes = 0;
    }
}

void WebSocketLink::_releaseHeld()
{
    while (!_held.isEmpty())
        _deliver(_held.takeFirst());
    // Several connections may each queue this call; a later one finds `_held` empty, and `finish`
    // ignores a repeated completion.
    if (_heldCompletion)
        finish(*_heldCompletion);
}

/*
 * Joins two in-process ends so that what one sends, the other emits as received. Messages and
 * orderly closes pass through the sender's event queue, so nothing arrives inside the sending
 * call. Holding writes parks binary messages before that queue, while text still goes through.
 */
#include "loopback_link_pair.h"

using namespace Qt::StringLiterals;

namespace {

// Deferred deletion lets the last reference go inside one of the link's own signal handlers.
std::shared_ptr<LoopbackLink> makeEnd()
{
    return std::shared_ptr<LoopbackLink>(new LoopbackLink, [](LoopbackLink *link) { link->deleteLater(); });
}

} // namespace

LoopbackLinkPair::LoopbackLinkPair()
    : first(makeEnd())
    , second(makeEnd())
{
    first->_peer = second.get();
    second->_peer = first.get();
}

void LoopbackLink::sendBinaryMessage(const QByteArray &message)
{
    if (_closing || isCompleted())
        return;
    // Held bytes count too: sending 10 and then 4 while held leaves 14 pending until release.
    _bytesToWrite += message.size();
    if (_held)
        _heldMessages.append(message);
    else
        _deliverLater(message);
}

void LoopbackLink::holdWrites(bool held)
{
    _held = held;
    if (!held) {
        for (const QByteArray &message : std::exchange(_heldMessages, {}))
            _deliverLater(message);
    }
}

void LoopbackLink::_deliverLater(const QByteArray &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // Lowered before either signal, so handlers already see the reduced backlog.
            _bytesToWrite -= message.size();
            if (_peer && !_peer->isCompleted())
                Q_EMIT _peer->binaryMessageReceived(message);
            Q_EMIT bytesWritten(message.size());
        },
        Qt::QueuedConnection);
}

void LoopbackLink::sendTextMessage(const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (_peer && !_peer->isCompleted())
                Q_EMIT _peer->textMessageReceived(message);
        },
        Qt::QueuedConnection);
}

void LoopbackLink::close()
{
    _closeAs(Completion::Normal);
}

void LoopbackLink::refuse(Refusal why)
{
    _closeAs(why == Refusal::Busy ? Completion::Busy : Completion::Refused);
}

void LoopbackLink::cancelTransfer()
{
    _closeAs(Completion::Cancelled);
}

void LoopbackLink::_closeAs(Completion how)
{
    if (_closing || isCompleted())
        return;
    _closing = true;
    // Queued behind messages already posted, so those reach the peer before both ends finish.
    QMetaObject::invokeMethod(
        this, [this, how] { _finishBoth(how); }, Qt::QueuedConnection);
}

void LoopbackLink::breakConnection()
{
    // Runs at once, ahead of deliveries still queued.
    _finishBoth(Completion::Error);
}

void LoopbackLink::_finishBoth(Completion how)
{
    finish(how);
    if (_peer)
        _peer->finish(how);
}

QString LoopbackLink::peerAddress() const
{
    return u"127.0.0.1"_s;
}

QString LoopbackLink::toString() const
{
    return u"loopback link"_s;
}

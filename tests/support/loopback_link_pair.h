#pragma once

#include "link/peer_link.h"

#include <QPointer>

// One end of an in-memory link: a message sent here arrives at the other end from the event loop, in order, and
// counts in bytesToWrite until then. Closing completes both ends Normal once the messages before it arrived.
class LoopbackLink : public PeerLink {
    Q_OBJECT
public:
    using PeerLink::PeerLink;

    void sendBinaryMessage(const QByteArray &message) override;
    qint64 bytesToWrite() const override { return _bytesToWrite; }
    void close() override;
    // Completes both ends Refused or Busy, as a peer that turns the link away does.
    void refuse(Refusal why) override;
    void cancelTransfer() override;
    QString peerAddress() const override;
    QString toString() const override;

    // Whether close() was called on this end.
    bool isClosing() const { return _closing; }
    // Both ends complete with an error, as when the connection breaks.
    void breakConnection();
    // Delivers a text message to the other end.
    void sendTextMessage(const QString &message);
    // While held, messages sent here wait, counted in bytesToWrite, as behind a network that takes nothing; released,
    // they go on in order.
    void holdWrites(bool held);

private:
    friend struct LoopbackLinkPair;
    void _deliverLater(const QByteArray &message);
    void _closeAs(Completion how);
    void _finishBoth(Completion how);

    QPointer<LoopbackLink> _peer;
    qint64 _bytesToWrite = 0;
    bool _closing = false;
    bool _held = false;
    QList<QByteArray> _heldMessages;
};

struct LoopbackLinkPair {
    LoopbackLinkPair();

    std::shared_ptr<LoopbackLink> first;
    std::shared_ptr<LoopbackLink> second;
};

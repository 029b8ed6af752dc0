#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class PeerSettings;

// Lets an incoming link through only once the user agrees, unless asking is off or the peer is let in always. While
// the user is asked nothing reads the link: the link holds what the peer sends and its read credit soon stops the
// peer, so nothing from it is shown, written or saved before Accept. Decline, or no answer within the time-out,
// turns the link away as not allowed; the peer sees only the link closing.
class LinkConsent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the discovery screen's state")
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY askingChanged)
    // "Desk (host-a, 192.168.1.20) wants to connect" while asking; a peer never heard is named by its address.
    Q_PROPERTY(QString question READ question NOTIFY askingChanged)
    // Only a peer heard on the network can be told apart from the next one; one that was never heard cannot be let
    // in always.
    Q_PROPERTY(bool canAlwaysAccept READ canAlwaysAccept NOTIFY askingChanged)

public:
    static constexpr std::chrono::milliseconds defaultTimeout { 30'000 };

    explicit LinkConsent(
        PeerSettings &settings, std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);

    // Lets `link` through at once (`granted`) when asking is off or the peer is let in always; asks the user otherwise.
    // `heard` says whether `device` is a peer heard on the network rather than a stand-in for an unknown address.
    // One question at a time: a link that comes while asking is turned away busy.
    void request(const DeviceInfo &device, const PeerLinkPtr &link, bool heard);

    bool isAsking() const { return _link != nullptr; }
    QString question() const;
    bool canAlwaysAccept() const { return isAsking() && _heard; }

    Q_INVOKABLE void accept();
    // Accepts, and lets this peer (its name and host name) in without asking from now on.
    Q_INVOKABLE void acceptAlways();
    Q_INVOKABLE void decline();

Q_SIGNALS:
    void askingChanged();
    // The link may be used now.
    void granted(const DeviceInfo &device, const PeerLinkPtr &link);

private:
    void _ask(const DeviceInfo &device, const PeerLinkPtr &link, bool heard);
    // Ends the question and hands back the link it was about.
    PeerLinkPtr _take();

    PeerSettings &_settings;
    QTimer _timeout;
    DeviceInfo _device;
    PeerLinkPtr _link;
    bool _heard = false;
    QMetaObject::Connection _linkEnded;
};

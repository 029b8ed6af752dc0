#pragma once

#include "features/discovery_screen/application/recent_peers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PreferenceStore;

// A peer told apart from the others the way a user does: by the name it sends and the host name it announces.
struct KnownPeer {
    QString name;
    QString host;

    friend bool operator==(const KnownPeer &, const KnownPeer &) = default;
};

// This machine's choices about peers, kept in the preference store so that they hold across runs: the name sent in
// beacons, whether a peer must be let in by hand, the peers let in always, the port the link server got last, the
// peers linked with lately, and how what a peer sends is announced while the window is in the background.
class PeerSettings : public QObject {
    Q_OBJECT
public:
    explicit PeerSettings(PreferenceStore &store, QObject *parent = nullptr);

    // The name the user chose, trimmed; nothing while none is set.
    std::optional<QString> deviceName() const;
    // A blank name clears the choice.
    void setDeviceName(const QString &name);

    // On unless the user turned it off.
    bool askBeforeConnecting() const;
    void setAskBeforeConnecting(bool ask);

    // A notification for each text or file that arrives while the window is not active; on unless turned off.
    bool notifyArrivals() const;
    void setNotifyArrivals(bool notify);
    // The count of unread items on the status icon; on unless turned off.
    bool showUnreadCount() const;
    void setShowUnreadCount(bool show);

    QList<KnownPeer> alwaysAccepted() const;
    bool isAlwaysAccepted(const KnownPeer &peer) const;
    void alwaysAccept(const KnownPeer &peer);
    void forget(const KnownPeer &peer);

    // The link server's port of the last run, tried first so that this machine stays at one address; nothing before
    // the first run.
    std::optional<quint16> serverPort() const;
    void setServerPort(quint16 port);

    RecentPeers &recentPeers() { return _recentPeers; }

Q_SIGNALS:
    void deviceNameChanged();
    void askBeforeConnectingChanged();
    void notifyArrivalsChanged();
    void showUnreadCountChanged();
    void alwaysAcceptedChanged();

private:
    // A switch that is on while the store holds nothing for it.
    bool _switch(const QString &key) const;
    // Stores `on` under `key` and announces it, unless it is already so.
    void _setSwitch(const QString &key, bool on, void (PeerSettings::*changed)());
    void _storeAlwaysAccepted(const QList<KnownPeer> &peers);

    PreferenceStore &_store;
    RecentPeers _recentPeers;
};

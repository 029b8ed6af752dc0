#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class PeerSettings;

// The settings page reached from the discovery screen: this machine's name for peers, whether a peer must be let in
// by hand, and the peers let in always, each of which can be forgotten.
class PeerSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the discovery screen's state")
    // Empty while none is chosen; beacons then carry the model.
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(bool askBeforeConnecting READ askBeforeConnecting WRITE setAskBeforeConnecting NOTIFY
            askBeforeConnectingChanged)
    Q_PROPERTY(bool notifyArrivals READ notifyArrivals WRITE setNotifyArrivals NOTIFY notifyArrivalsChanged)
    Q_PROPERTY(bool showUnreadCount READ showUnreadCount WRITE setShowUnreadCount NOTIFY showUnreadCountChanged)
    // "Desk (host-a)" for each peer let in always, in the order they were added.
    Q_PROPERTY(QStringList alwaysAccepted READ alwaysAccepted NOTIFY alwaysAcceptedChanged)

public:
    explicit PeerSettingsState(PeerSettings &settings, QObject *parent = nullptr);

    QString deviceName() const;
    void setDeviceName(const QString &name);
    bool askBeforeConnecting() const;
    void setAskBeforeConnecting(bool ask);
    bool notifyArrivals() const;
    void setNotifyArrivals(bool notify);
    bool showUnreadCount() const;
    void setShowUnreadCount(bool show);
    QStringList alwaysAccepted() const;

    // Forget the peer at `row` of `alwaysAccepted`: it is asked about again.
    Q_INVOKABLE void forget(int row);

Q_SIGNALS:
    void deviceNameChanged();
    void askBeforeConnectingChanged();
    void notifyArrivalsChanged();
    void showUnreadCountChanged();
    void alwaysAcceptedChanged();

private:
    PeerSettings &_settings;
};

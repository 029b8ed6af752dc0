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
    // "Desk (host-a)" for each peer let in always, in the order they were added.
    Q_PROPERTY(QStringList alwaysAccepted READ alwaysAccepted NOTIFY alwaysAcceptedChanged)

public:
    explicit PeerSettingsState(PeerSettings &settings, QObject *parent = nullptr);

    QString deviceName() const;
    void setDeviceName(const QString &name);
    bool askBeforeConnecting() const;
    void setAskBeforeConnecting(bool ask);
    QStringList alwaysAccepted() const;

    // Forget the peer at `row` of `alwaysAccepted`: it is asked about again.
    Q_INVOKABLE void forget(int row);

Q_SIGNALS:
    void deviceNameChanged();
    void askBeforeConnectingChanged();
    void alwaysAcceptedChanged();

private:
    PeerSettings &_settings;
};

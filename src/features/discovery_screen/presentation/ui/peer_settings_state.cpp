/*
 * Presents PeerSettings to the settings page as properties. The setters only pass values on; the
 * change signals come from PeerSettings through the constructor's connections, so changes made
 * elsewhere reach the page too. Nothing is cached, and each getter reads the current value.
 */
#include "features/discovery_screen/presentation/ui/peer_settings_state.h"

#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/presentation/ui/peer_labels.h"

using namespace Qt::StringLiterals;

PeerSettingsState::PeerSettingsState(PeerSettings &settings, QObject *parent)
    : QObject(parent)
    , _settings(settings)
{
    connect(&_settings, &PeerSettings::deviceNameChanged, this, &PeerSettingsState::deviceNameChanged);
    connect(
        &_settings, &PeerSettings::askBeforeConnectingChanged, this, &PeerSettingsState::askBeforeConnectingChanged);
    connect(&_settings, &PeerSettings::notifyArrivalsChanged, this, &PeerSettingsState::notifyArrivalsChanged);
    connect(&_settings, &PeerSettings::showUnreadCountChanged, this, &PeerSettingsState::showUnreadCountChanged);
    connect(&_settings, &PeerSettings::alwaysAcceptedChanged, this, &PeerSettingsState::alwaysAcceptedChanged);
}

QString PeerSettingsState::deviceName() const
{
    // The page's text field needs a string, so a name that was never chosen reads as empty.
    return _settings.deviceName().value_or(QString());
}

void PeerSettingsState::setDeviceName(const QString &name)
{
    _settings.setDeviceName(name);
}

bool PeerSettingsState::askBeforeConnecting() const
{
    return _settings.askBeforeConnecting();
}

void PeerSettingsState::setAskBeforeConnecting(bool ask)
{
    _settings.setAskBeforeConnecting(ask);
}

bool PeerSettingsState::notifyArrivals() const
{
    return _settings.notifyArrivals();
}

void PeerSettingsState::setNotifyArrivals(bool notify)
{
    _settings.setNotifyArrivals(notify);
}

bool PeerSettingsState::showUnreadCount() const
{
    return _settings.showUnreadCount();
}

void PeerSettingsState::setShowUnreadCount(bool show)
{
    _settings.setShowUnreadCount(show);
}

QStringList PeerSettingsState::alwaysAccepted() const
{
    QStringList rows;
    // Rows keep the order of the stored list, because forget() uses the row number as an index
    // into it.
    for (const KnownPeer &peer : _settings.alwaysAccepted())
        rows << u"%1 (%2)"_s.arg(PeerLabels::title(peer.name), peer.host);
    return rows;
}

void PeerSettingsState::forget(int row)
{
    // The list is read afresh, and a row outside it is ignored: with two peers, row 1 forgets the
    // second, while rows -1 and 2 do nothing.
    const QList<KnownPeer> peers = _settings.alwaysAccepted();
    if (row >= 0 && row < peers.size())
        _settings.forget(peers.at(row));
}

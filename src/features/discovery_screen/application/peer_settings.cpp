/*
 * Reads and writes the user's peer choices straight through the preference store, with no cached
 * copies of the values here. Getters turn a missing or unusable entry into a default or nothing.
 * Setters compare with the current value first, so an unchanged choice causes neither a write nor
 * a signal. The list of accepted peers is read whole, changed and written back whole, and the
 * recent peers share the same store.
 */
#include "features/discovery_screen/application/peer_settings.h"

#include "features/discovery_screen/application/preference_rows.h"
#include "platform/preference_store.h"

using namespace Qt::StringLiterals;

namespace {

const QString deviceNameKey = u"device_name"_s;
const QString askBeforeConnectingKey = u"ask_before_peer_connects"_s;
const QString notifyArrivalsKey = u"notify_arrivals"_s;
const QString showUnreadCountKey = u"show_unread_count"_s;
// Rows of name and host.
const QString alwaysAcceptedKey = u"always_accepted_peers"_s;
const QString serverPortKey = u"server_port"_s;

} // namespace

PeerSettings::PeerSettings(PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _recentPeers(store)
{ }

std::optional<QString> PeerSettings::deviceName() const
{
    const QString name = _store.value(deviceNameKey).value_or(QVariant()).toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void PeerSettings::setDeviceName(const QString &name)
{
    // No stored name counts as an empty one, so blank input then changes nothing. Otherwise blank
    // input is stored as empty text, which deviceName() reports as no choice.
    if (name.trimmed() == deviceName().value_or(QString()))
        return;
    _store.setValue(deviceNameKey, name.trimmed());
    Q_EMIT deviceNameChanged();
}

bool PeerSettings::askBeforeConnecting() const
{
    return _switch(askBeforeConnectingKey);
}

void PeerSettings::setAskBeforeConnecting(bool ask)
{
    _setSwitch(askBeforeConnectingKey, ask, &PeerSettings::askBeforeConnectingChanged);
}

bool PeerSettings::notifyArrivals() const
{
    return _switch(notifyArrivalsKey);
}

void PeerSettings::setNotifyArrivals(bool notify)
{
    _setSwitch(notifyArrivalsKey, notify, &PeerSettings::notifyArrivalsChanged);
}

bool PeerSettings::showUnreadCount() const
{
    return _switch(showUnreadCountKey);
}

void PeerSettings::setShowUnreadCount(bool show)
{
    _setSwitch(showUnreadCountKey, show, &PeerSettings::showUnreadCountChanged);
}

bool PeerSettings::_switch(const QString &key) const
{
    return _store.value(key).value_or(QVariant(true)).toBool();
}

void PeerSettings::_setSwitch(const QString &key, bool on, void (PeerSettings::*changed)())
{
    // A missing entry reads as on, so switching on a switch that was never stored writes nothing
    // and emits nothing.
    if (on == _switch(key))
        return;
    _store.setBool(key, on);
    // Emitted after the write, because a listener that calls the getter reads the store again.
    Q_EMIT(this->*changed)();
}

QList<KnownPeer> PeerSettings::alwaysAccepted() const
{
    QList<KnownPeer> peers;
    for (const QStringList &row : PreferenceRows::read(_store, alwaysAcceptedKey, 2))
        peers.append({ .name = row.at(0), .host = row.at(1) });
    return peers;
}

bool PeerSettings::isAlwaysAccepted(const KnownPeer &peer) const
{
    return alwaysAccepted().contains(peer);
}

void PeerSettings::alwaysAccept(const KnownPeer &peer)
{
    QList<KnownPeer> peers = alwaysAccepted();
    // Name and host must both match exactly, including case; the same name on another host is a
    // separate entry.
    if (peers.contains(peer))
        return;
    peers.append(peer);
    _storeAlwaysAccepted(peers);
}

void PeerSettings::forget(const KnownPeer &peer)
{
    QList<KnownPeer> peers = alwaysAccepted();
    if (peers.removeAll(peer) > 0)
        _storeAlwaysAccepted(peers);
}

std::optional<quint16> PeerSettings::serverPort() const
{
    bool number = false;
    const uint port = _store.value(serverPortKey).value_or(QVariant()).toUInt(&number);
    // `number` is false for a missing entry or text that is no number. The range check comes
    // before the cast, which would otherwise wrap 65537 to 1.
    if (!number || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

void PeerSettings::setServerPort(quint16 port)
{
    // An absent port differs from every value, so the first port is written. No signal announces
    // this change.
    if (serverPort() != port)
        _store.setValue(serverPortKey, port);
}

void PeerSettings::_storeAlwaysAccepted(const QList<KnownPeer> &peers)
{
    QList<QStringList> rows;
    for (const KnownPeer &peer : peers)
        rows.append({ peer.name, peer.host });
    PreferenceRows::write(_store, alwaysAcceptedKey, rows);
    Q_EMIT alwaysAcceptedChanged();
}

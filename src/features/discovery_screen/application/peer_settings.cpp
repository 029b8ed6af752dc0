#include "features/discovery_screen/application/peer_settings.h"

#include "platform/preference_store.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString deviceNameKey = u"device_name"_s;
const QString askBeforeConnectingKey = u"ask_before_peer_connects"_s;
// Name and host of each peer in turn, one flat list: a settings file keeps a list of texts as it is written.
const QString alwaysAcceptedKey = u"always_accepted_peers"_s;
const QString serverPortKey = u"server_port"_s;

} // namespace

PeerSettings::PeerSettings(PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , _store(store)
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
    if (name.trimmed() == deviceName().value_or(QString()))
        return;
    _store.setValue(deviceNameKey, name.trimmed());
    Q_EMIT deviceNameChanged();
}

bool PeerSettings::askBeforeConnecting() const
{
    return _store.value(askBeforeConnectingKey).value_or(QVariant(true)).toBool();
}

void PeerSettings::setAskBeforeConnecting(bool ask)
{
    if (ask == askBeforeConnecting())
        return;
    _store.setBool(askBeforeConnectingKey, ask);
    Q_EMIT askBeforeConnectingChanged();
}

QList<KnownPeer> PeerSettings::alwaysAccepted() const
{
    const QStringList flat = _store.value(alwaysAcceptedKey).value_or(QVariant()).toStringList();
    QList<KnownPeer> peers;
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2)
        peers.append({ .name = flat.at(i), .host = flat.at(i + 1) });
    return peers;
}

bool PeerSettings::isAlwaysAccepted(const KnownPeer &peer) const
{
    return alwaysAccepted().contains(peer);
}

void PeerSettings::alwaysAccept(const KnownPeer &peer)
{
    QList<KnownPeer> peers = alwaysAccepted();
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
    if (!number || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

void PeerSettings::setServerPort(quint16 port)
{
    if (serverPort() != port)
        _store.setValue(serverPortKey, port);
}

void PeerSettings::_storeAlwaysAccepted(const QList<KnownPeer> &peers)
{
    QStringList flat;
    for (const KnownPeer &peer : peers)
        flat << peer.name << peer.host;
    _store.setValue(alwaysAcceptedKey, flat);
    Q_EMIT alwaysAcceptedChanged();
}

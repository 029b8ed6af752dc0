/*
 * Keeps at most one question open, with _link as its state: _ask sets it, _take empties it.
 * Accepting, declining, the time-out and the link's own end all go through _take, so the first of
 * them settles the question and the others find no link and do nothing.
 */
#include "features/discovery_screen/presentation/ui/link_consent.h"

#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/presentation/ui/peer_labels.h"

namespace {

KnownPeer knownPeer(const DeviceInfo &device)
{
    return { .name = device.name(), .host = device.roomCode() };
}

} // namespace

LinkConsent::LinkConsent(PeerSettings &settings, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , _settings(settings)
{
    _timeout.setSingleShot(true);
    _timeout.setInterval(timeout);
    connect(&_timeout, &QTimer::timeout, this, &LinkConsent::decline);
}

void LinkConsent::request(const DeviceInfo &device, const PeerLinkPtr &link, bool heard)
{
    // The saved peers are consulted only for a heard peer; a placeholder record is no proof of who
    // is calling.
    if (!_settings.askBeforeConnecting() || (heard && _settings.isAlwaysAccepted(knownPeer(device)))) {
        Q_EMIT granted(device, link);
        return;
    }
    if (isAsking()) {
        link->refuse(PeerLink::Refusal::Busy);
        return;
    }
    _ask(device, link, heard);
}

QString LinkConsent::question() const
{
    if (!isAsking())
        return QString();
    if (!_heard)
        return tr("An unknown peer at %1 wants to connect").arg(_device.ip());
    return tr("%1 wants to connect").arg(PeerLabels::who(_device));
}

void LinkConsent::accept()
{
    // Copied first, because a handler of the signals below may start a new question that
    // overwrites _device.
    const DeviceInfo device = _device;
    if (PeerLinkPtr link = _take())
        Q_EMIT granted(device, link);
}

void LinkConsent::acceptAlways()
{
    // Must come before accept(), which ends the question and so makes canAlwaysAccept() false.
    if (canAlwaysAccept())
        _settings.alwaysAccept(knownPeer(_device));
    accept();
}

void LinkConsent::decline()
{
    if (PeerLinkPtr link = _take())
        link->refuse(PeerLink::Refusal::NotAllowed);
}

void LinkConsent::_ask(const DeviceInfo &device, const PeerLinkPtr &link, bool heard)
{
    _device = device;
    _link = link;
    _heard = heard;
    // A peer that gives up while asked leaves nothing to answer.
    _linkEnded = connect(link.get(), &PeerLink::completed, this, [this] { _take(); });
    _timeout.start();
    Q_EMIT askingChanged();
}

PeerLinkPtr LinkConsent::_take()
{
    if (!_link)
        return nullptr;
    _timeout.stop();
    // Without this, the end of an accepted link could later close a question about another one.
    disconnect(_linkEnded);
    PeerLinkPtr link = std::move(_link);
    _link = nullptr;
    Q_EMIT askingChanged();
    return link;
}

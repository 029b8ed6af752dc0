/*
 * Sends this machine's beacon on a timer and turns the beacons it hears into device records. start
 * settles the targets, name and type, then binds the sockets, then starts the timers; the
 * broadcast tick dereferences the name, the type and the send socket unchecked, so that order
 * matters. Beacons read from the listen socket go into the device table, while a second tick drops
 * silent records; both paths end in _publish, which queues one devicesChanged emission. stop
 * releases timers and sockets and empties the table, but keeps the name and type.
 */
#include "features/discovery_screen/application/discovery_service_udp.h"

#include "common/async.h"
#include "common/console.h"
#include "features/discovery_screen/application/beacon_reader.h"
#include "features/discovery_screen/application/broadcast_targets.h"
#include "features/discovery_screen/application/udp_socket_binding.h"
#include "platform/device_information.h"
#include "platform/network_info.h"
#include "wire/beacon_codec.h"

#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

#include <exception>

namespace {

constexpr int tickMilliseconds = 1000;
constexpr qint64 maxSilenceMicroseconds = 5'000'000;

// The name and type go out in every beacon of a run; a service runs once, so a second assignment is an error.
void assignOnce(std::optional<QString> &field, QString value, const char *what)
{
    if (field)
        throw TavrinError(QStringLiteral("discovery already started: %1 is assigned").arg(QLatin1StringView(what)));
    field = std::move(value);
}

QString joined(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts.append(address.toString());
    return texts.join(QStringLiteral(", "));
}

std::unique_ptr<QTimer> startedTimer(std::function<void()> onTick)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(tickMilliseconds);
    // The timer is also the context of its own connection, so destroying it ends the ticks and
    // frees the callback with whatever it captured.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onTick));
    timer->start();
    return timer;
}

} // namespace

DiscoveryServiceUdp::DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock)
    : DiscoveryServiceUdp(network, device, std::move(clock), Ports {})
{ }

DiscoveryServiceUdp::DiscoveryServiceUdp(NetworkInfo &network, DeviceInformation &device, Clock clock, Ports ports)
    : _network(network)
    , _device(device)
    , _clock(std::move(clock))
    , _ports(ports)
{ }

DiscoveryServiceUdp::~DiscoveryServiceUdp() = default;

QFuture<void> DiscoveryServiceUdp::start(const QString &room, qint64 port)
{
    try {
        _targets = _calcBroadcast();
        // The name stays assigned after stop, so this line is what makes a second start fail,
        // before it touches the sockets or timers. The exception becomes a failed future below.
        assignOnce(_myName, getDeviceName().result(), "name");
        assignOnce(_myType, getDeviceType().result(), "type");
        _bindSockets();
        _startTimers(room, port);
        Console::writeLine(QStringLiteral("[UDP] started. Targets: ") + joined(_targets));
        return Async::ready();
    } catch (const std::exception &error) {
        return Async::failed(QString::fromUtf8(error.what()));
    }
}

void DiscoveryServiceUdp::stop()
{
    _broadcastTimer.reset();
    _purgeTimer.reset();
    _sendSocket.reset();
    _listenSocket.reset();
    _devices.clear();
    // A publication already queued still runs later; finding the flag cleared, it returns without
    // emitting the now empty table.
    _publicationQueued = false;
}

QFuture<QString> DiscoveryServiceUdp::getDeviceName()
{
    std::optional<QString> model;
    try {
        model = _device.modelIdentifier();
    } catch (const std::exception &) {
        // Any failure of the query means the same as no answer.
    }
    // An exception leaves `model` empty, so a failed query and a missing answer both end in the
    // fallback name.
    return Async::ready(model.value_or(DeviceInfo::unknownModelName));
}

QFuture<QString> DiscoveryServiceUdp::getDeviceType()
{
    return Async::ready(QStringLiteral("ПК"));
}

QList<QHostAddress> DiscoveryServiceUdp::_calcBroadcast() const
{
    return broadcastTargets(_network.wifiIPv4Address(), _network.wifiSubnetMask());
}

void DiscoveryServiceUdp::_bindSockets()
{
    auto listenSocket = std::make_unique<QUdpSocket>();
    // The socket becomes a member after binding, so an exception here leaves `_listenSocket` null.
    // Address and port reuse let several instances on one machine listen on the same port.
    bindToAnyIPv4(*listenSocket, _ports.listen, { .reuseAddress = true, .reusePort = true });
    connect(listenSocket.get(), &QUdpSocket::readyRead, this, &DiscoveryServiceUdp::_onRead);
    _listenSocket = std::move(listenSocket);

    auto sendSocket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port, as receivers take the link port from the beacon's
    // content. The broadcast option is needed because sockets may not send to broadcast addresses
    // by default.
    bindToAnyIPv4(*sendSocket, 0, { .reuseAddress = true, .broadcast = true });
    _sendSocket = std::move(sendSocket);
}

void DiscoveryServiceUdp::_startTimers(const QString &room, qint64 port)
{
    _broadcastTimer = startedTimer([this, room, port] { _broadcast(room, port); });
    _purgeTimer = startedTimer([this] { _purge(); });
}

void DiscoveryServiceUdp::_broadcast(const QString &room, qint64 port)
{
    const QByteArray beacon = encodeBeacon(room, port, *_myName, *_myType);
    // A failed send is not retried: the next tick sends again.
    for (const QHostAddress &target : std::as_const(_targets))
        _sendSocket->writeDatagram(beacon, target, _ports.destination);
}

void DiscoveryServiceUdp::_onRead()
{
    readBeaconSlice(*_listenSocket, [this](const QHostAddress &sender, const Beacon &beacon) {
        const QString source = sender.toString();
        // One sender may announce several rooms, and each gets its own record. A repeated beacon
        // replaces the record under its key, which renews `lastSeen` from this machine's clock.
        _devices.put(source + u':' + beacon.room,
            DeviceInfo({ .roomCode = beacon.room,
                .ip = source,
                .name = beacon.name,
                .tcpPort = beacon.port,
                .lastSeen = _clock(),
                .deviceType = beacon.type }));
        _publish();
    });
}

void DiscoveryServiceUdp::_purge()
{
    const Timestamp now = _clock();
    const QStringList purged = _devices.removeIf([now](const DeviceInfo &device) {
        // The comparison is strict: a silence of exactly 5 s is kept. As the check runs once a
        // second, a record last heard 4.6 s before one tick survives it and goes at the next,
        // after about 5.6 s.
        return now.microsecondsSinceEpoch() - device.lastSeen().microsecondsSinceEpoch() > maxSilenceMicroseconds;
    });
    if (purged.isEmpty())
        return;
    for (const QString &key : purged)
        Console::writeLine(QStringLiteral("[UDP] purged → ") + key);
    _publish();
}

void DiscoveryServiceUdp::_publish()
{
    // Listeners hear of a change only after the current task, so none runs inside a socket handler or a tick. All
    // changes until then go out as one list, the latest: a queued copy of the whole list per datagram would cost
    // O(records) each and pile up under a flood of beacons.
    if (_publicationQueued)
        return;
    _publicationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_publicationQueued)
                return; // stopped meanwhile
            // Cleared before the emission, so that a change made by a listener during it queues a
            // new publication instead of being lost.
            _publicationQueued = false;
            Q_EMIT devicesChanged(_devices.values());
        },
        Qt::QueuedConnection);
}

/*
 * Runs an UpgradeListener and turns the sessions it upgrades into published links. Sessions cross
 * from the I/O thread through the mailbox to _onUpgraded, which wraps them, records their
 * addresses and emits linkAccepted. A start() that succeeds must come before stop(), whose future
 * otherwise fails.
 */
#include "link/ws_server.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "link/upgrade_listener.h"
#include "link/web_socket_link.h"

#include <QPromise>

namespace {

const QString unknownAddress = QStringLiteral("0.0.0.0");

} // namespace

WsServer::WsServer(LinkIoThread io, QObject *parent)
    : QObject(parent)
    , _io(std::move(io))
    , _mailbox(EventLoopMailbox::create())
{ }

WsServer::~WsServer()
{
    _mailbox->detach();
    if (_listener)
        _listener->stop();
}

QFuture<qint64> WsServer::start(quint16 preferredPort)
{
    // The mailbox is captured by value because the listener can outlive this server: its stop is
    // only posted.
    auto listener = std::make_shared<UpgradeListener>(
        _io.context(), maxPeerConnections, [mailbox = _mailbox, this](std::shared_ptr<LinkSession> session) {
            mailbox->post([this, session = std::move(session)] { _onUpgraded(session); });
        });
    qint64 port = 0;
    try {
        port = listener->listen(preferredPort);
    } catch (const boost::system::system_error &error) {
        return Async::failed<qint64>(
            QStringLiteral("WebSocket server cannot listen: %1").arg(QString::fromStdString(error.what())));
    }
    // Replaced only once the new listener has its port, so a failed start leaves a running one
    // untouched.
    if (_listener)
        _listener->stop();
    _listener = std::move(listener);
    _listener->start();
    return Async::ready<qint64>(port);
}

QFuture<void> WsServer::stop()
{
    if (!_listener)
        return Async::failed(QStringLiteral("WebSocket server was never started"));
    // Shared because QPromise cannot be copied, while the std::function that carries it must be.
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    _listener->stop([mailbox = _mailbox, closed] { mailbox->post([closed] { closed->finish(); }); });
    return closed->future();
}

QString WsServer::getIpForSocket(const PeerLink *link) const
{
    return _ipBySocket.value(link, unknownAddress);
}

void WsServer::_onUpgraded(const std::shared_ptr<LinkSession> &session)
{
    PeerLinkPtr link = adoptLink(new WebSocketLink(_io, session));
    // Recorded before the signal, so receivers can already look the address up.
    _ipBySocket.insert(link.get(), link->peerAddress());
    // Keyed by address: forget the entry with the link, so a later object at the same address is not mistaken for it.
    connect(link.get(), &QObject::destroyed, this, [this, key = link.get()] { _ipBySocket.remove(key); });
    Q_EMIT linkAccepted(link);
}

/*
 * Opens a client WebSocket as a chain of asynchronous steps, where each handler either starts the
 * next step or ends the attempt through _fail. The handlers hold shared pointers to the attempt,
 * and these keep it alive once connect() has returned. Success and failure both go through the
 * mailbox, where the promise is completed. A port out of range fails before an attempt is made.
 */
#include "link/ws_client.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "link/link_session.h"
#include "link/web_socket_link.h"

#include <boost/asio/connect.hpp>

#include <QPromise>

#include <memory>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One opening handshake on the link I/O thread: resolve, connect, handshake. Its outcome completes the promise on the
// UI thread, through the mailbox.
class ConnectAttempt : public std::enable_shared_from_this<ConnectAttempt> {
public:
    ConnectAttempt(LinkIoThread io, std::string host, std::string port)
        : _io(std::move(io))
        , _resolver(_io.context())
        , _socket(_io.context())
        , _host(std::move(host))
        , _port(std::move(port))
        , _mailbox(EventLoopMailbox::create())
    {
        LinkSession::configure(_socket);
        _promise.start();
    }

    QFuture<PeerLinkPtr> future() { return _promise.future(); }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the attempt.
    void start()
    {
        _resolver.async_resolve(_host, _port,
            [self = shared_from_this()](boost::system::error_code error, const tcp::resolver::results_type &found) {
                if (error)
                    return self->_fail(error);
                // Tries the resolved endpoints in turn and reports an error only if none connects.
                // It works on the TCP layer beneath the WebSocket stream, which must be connected
                // before the handshake.
                asio::async_connect(boost::beast::get_lowest_layer(self->_socket), found,
                    [self](boost::system::error_code failed, const tcp::endpoint &) { self->_onConnected(failed); });
            });
    }

private:
    void _onConnected(boost::system::error_code error)
    {
        if (error)
            return _fail(error);
        // Host and port as the URL "ws://host:port" gives them, and the root path.
        _socket.async_handshake(
            _host + ':' + _port, "/", [self = shared_from_this()](boost::system::error_code failed) {
                if (failed)
                    return self->_fail(failed);
                // The session takes the socket over, so the attempt must not use _socket after
                // this.
                auto session = std::make_shared<LinkSession>(std::move(self->_socket), boost::beast::role_type::client);
                // A QObject belongs to the thread that creates it, so the link is built inside the
                // posted work and not in this I/O handler.
                self->_mailbox->post([self, session] {
                    self->_promise.addResult(adoptLink(new WebSocketLink(self->_io, session)));
                    self->_promise.finish();
                });
            });
    }

    void _fail(const boost::system::error_code &error)
    {
        const QString message = QString::fromStdString(error.message());
        _mailbox->post([self = shared_from_this(), message] {
            self->_promise.setException(TavrinError(QStringLiteral("Cannot open WebSocket link: %1").arg(message)));
            self->_promise.finish();
        });
    }

    LinkIoThread _io;
    tcp::resolver _resolver;
    LinkSession::Socket _socket;
    std::string _host;
    std::string _port;
    std::shared_ptr<EventLoopMailbox> _mailbox;
    QPromise<PeerLinkPtr> _promise;
};

} // namespace

WsClient::WsClient(LinkIoThread io)
    : _io(std::move(io))
{ }

QFuture<PeerLinkPtr> WsClient::connect(const QString &host, qint64 port)
{
    // Checked while still a qint64, before urlFor() narrows it to int: 0 and 65535 pass, -1 and
    // 65536 give a failed future.
    if (port < 0 || port > 65535)
        return Async::failed<PeerLinkPtr>(QStringLiteral("Port %1 is out of range").arg(port));
    // Passing the host through QUrl normalises it, for example to lower case, before it is
    // resolved and sent in the handshake.
    auto attempt = std::make_shared<ConnectAttempt>(_io, urlFor(host, port).host().toStdString(), std::to_string(port));
    attempt->start();
    return attempt->future();
}

QUrl WsClient::urlFor(const QString &host, qint64 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(static_cast<int>(port));
    return url;
}

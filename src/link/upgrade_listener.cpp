#include "link/upgrade_listener.h"

#include "common/logging.h"
#include "wire/upgrade_request.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <string>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A silent client cannot hold a connection open for ever, before or after its answer.
constexpr std::chrono::seconds headTimeout(10);
// Accepting fails here only for want of descriptors or memory (Asio itself retries a connection its client gave up
// on): trying again at once would spin on the same error, so wait for other connections to let go first.
constexpr std::chrono::milliseconds acceptRetryPause(100);
constexpr std::string_view badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace

// One accepted connection until its head is answered: upgraded to a link, or refused with 400.
class UpgradeListener::Attempt : public std::enable_shared_from_this<Attempt> {
public:
    Attempt(tcp::socket socket, ConnectionLimit::Slot slot, Upgraded onUpgraded)
        : _socket(std::move(socket))
        , _slot(std::move(slot))
        , _timer(_socket.get_executor())
        , _onUpgraded(std::move(onUpgraded))
    { }

    void start()
    {
        _timer.expires_after(headTimeout);
        _timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (!error)
                self->abort();
        });
        asio::async_read_until(_socket, asio::dynamic_buffer(_head, UpgradeRequest::maxHeadSize + 1), "\r\n\r\n",
            [self = shared_from_this()](boost::system::error_code error, std::size_t) { self->_onHead(error); });
    }

    void abort()
    {
        if (_upgraded)
            return;
        _timer.cancel();
        boost::system::error_code ignored;
        if (_upgrading)
            boost::beast::get_lowest_layer(*_upgrading).close(ignored);
        else
            _socket.close(ignored);
    }

private:
    void _onHead(boost::system::error_code error)
    {
        // A head longer than the limit fills the buffer without its end: refused like any other non-upgrade.
        if (error && error != asio::error::not_found) {
            abort();
            return;
        }
        if (error || !UpgradeRequest::isWebSocketUpgrade(QByteArrayView(_head.data(), qsizetype(_head.size())))) {
            _answerBadRequest();
            return;
        }
        _upgrading = std::make_unique<LinkSession::Socket>(std::move(_socket));
        LinkSession::configure(*_upgrading);
        // Beast parses the head again from these bytes, and keeps any that follow it for the link.
        _upgrading->async_accept(asio::buffer(_head), [self = shared_from_this()](boost::system::error_code failed) {
            self->_timer.cancel();
            if (failed)
                return;
            self->_upgraded = true;
            self->_onUpgraded(std::make_shared<LinkSession>(
                std::move(*self->_upgrading), boost::beast::role_type::server, std::move(self->_slot)));
        });
    }

    void _answerBadRequest()
    {
        asio::async_write(_socket, asio::buffer(badRequest),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                boost::system::error_code ignored;
                self->_socket.shutdown(tcp::socket::shutdown_send, ignored);
                if (error)
                    self->abort();
                else
                    self->_drain();
            });
    }

    // Reads what the client still sends until it closes, so closing our end does not reset the connection and
    // destroy the answer before the client has read it.
    void _drain()
    {
        _socket.async_read_some(
            asio::buffer(_scratch), [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error)
                    self->abort();
                else
                    self->_drain();
            });
    }

    tcp::socket _socket;
    // Goes to the link on upgrade; otherwise given back when the attempt ends.
    ConnectionLimit::Slot _slot;
    asio::steady_timer _timer;
    Upgraded _onUpgraded;
    std::string _head;
    std::unique_ptr<LinkSession::Socket> _upgrading;
    std::array<char, 4096> _scratch {};
    // The socket now belongs to a link, which stop() leaves alone.
    bool _upgraded = false;
};

UpgradeListener::UpgradeListener(asio::io_context &context, int maxConnections, Upgraded onUpgraded)
    : _acceptor(context)
    , _acceptPause(context)
    , _limit(maxConnections)
    , _onUpgraded(std::move(onUpgraded))
{ }

unsigned short UpgradeListener::listen(unsigned short preferredPort)
{
    // Address reuse lets the next run take this port back while connections of this one linger in TIME_WAIT; a
    // lingering connection holds the port against a new listener unless both have it set. On Linux it never lets two
    // sockets listen on one port, so the port is still ours alone.
    _openWithAddressReuse();
    if (preferredPort != 0) {
        boost::system::error_code taken;
        _acceptor.bind(tcp::endpoint(asio::ip::address_v4::any(), preferredPort), taken);
        if (!taken) {
            _acceptor.listen();
            return _acceptor.local_endpoint().port();
        }
        _acceptor.close();
        _openWithAddressReuse();
    }
    _acceptor.bind(tcp::endpoint(asio::ip::address_v4::any(), 0));
    _acceptor.listen();
    return _acceptor.local_endpoint().port();
}

void UpgradeListener::_openWithAddressReuse()
{
    _acceptor.open(tcp::v4());
    _acceptor.set_option(tcp::acceptor::reuse_address(true));
}

void UpgradeListener::start()
{
    asio::post(_acceptor.get_executor(), [self = shared_from_this()] { self->_acceptNext(); });
}

void UpgradeListener::stop(std::function<void()> stopped)
{
    asio::post(_acceptor.get_executor(), [self = shared_from_this(), stopped = std::move(stopped)] {
        self->_stopOnIoThread();
        if (stopped)
            stopped();
    });
}

void UpgradeListener::_acceptNext()
{
    _acceptor.async_accept([self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !self->_acceptor.is_open())
            return;
        if (error) {
            qCDebug(lcLink) << "accepting failed, pausing:" << error.message().c_str();
            self->_acceptAfterPause();
            return;
        }
        self->_admit(std::move(socket));
        self->_acceptNext();
    });
}

void UpgradeListener::_admit(tcp::socket socket)
{
    ConnectionLimit::Slot slot = _limit.tryTake();
    if (!slot) {
        qCDebug(lcLink) << "refusing a connection: the limit of connections is reached";
        return; // the socket closes as it goes
    }
    auto attempt = std::make_shared<Attempt>(std::move(socket), std::move(slot), _onUpgraded);
    _attempts.remove_if([](const std::weak_ptr<Attempt> &known) { return known.expired(); });
    _attempts.push_back(attempt);
    attempt->start();
}

void UpgradeListener::_acceptAfterPause()
{
    _acceptPause.expires_after(acceptRetryPause);
    _acceptPause.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (!error && self->_acceptor.is_open())
            self->_acceptNext();
    });
}

void UpgradeListener::_stopOnIoThread()
{
    boost::system::error_code ignored;
    _acceptor.close(ignored);
    _acceptPause.cancel();
    for (const std::weak_ptr<Attempt> &known : _attempts) {
        if (const std::shared_ptr<Attempt> attempt = known.lock())
            attempt->abort();
    }
    _attempts.clear();
}

#include "link/upgrade_listener.h"

#include "wire/upgrade_request.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <string>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A silent client cannot hold a connection open for ever, before or after its answer.
constexpr std::chrono::seconds headTimeout(10);
constexpr std::string_view badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace

// One accepted connection until its head is answered: upgraded to a link, or refused with 400.
class UpgradeListener::Attempt : public std::enable_shared_from_this<Attempt> {
public:
    Attempt(tcp::socket socket, Upgraded onUpgraded)
        : _socket(std::move(socket))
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
            _upgrading->next_layer().close(ignored);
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
            self->_onUpgraded(std::make_shared<LinkSession>(std::move(*self->_upgrading)));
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
    asio::steady_timer _timer;
    Upgraded _onUpgraded;
    std::string _head;
    std::unique_ptr<LinkSession::Socket> _upgrading;
    std::array<char, 4096> _scratch {};
    // The socket now belongs to a link, which stop() leaves alone.
    bool _upgraded = false;
};

UpgradeListener::UpgradeListener(asio::io_context &context, Upgraded onUpgraded)
    : _acceptor(context)
    , _onUpgraded(std::move(onUpgraded))
{ }

unsigned short UpgradeListener::listen()
{
    // No SO_REUSEADDR: the port is ours alone.
    const tcp::endpoint any(asio::ip::address_v4::any(), 0);
    _acceptor.open(any.protocol());
    _acceptor.bind(any);
    _acceptor.listen();
    return _acceptor.local_endpoint().port();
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
        if (!error) {
            auto attempt = std::make_shared<Attempt>(std::move(socket), self->_onUpgraded);
            self->_attempts.remove_if([](const std::weak_ptr<Attempt> &known) { return known.expired(); });
            self->_attempts.push_back(attempt);
            attempt->start();
        }
        self->_acceptNext();
    });
}

void UpgradeListener::_stopOnIoThread()
{
    boost::system::error_code ignored;
    _acceptor.close(ignored);
    for (const std::weak_ptr<Attempt> &known : _attempts) {
        if (const std::shared_ptr<Attempt> attempt = known.lock())
            attempt->abort();
    }
    _attempts.clear();
}

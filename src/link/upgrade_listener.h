#pragma once

#include "link/connection_limit.h"
#include "link/link_session.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <list>
#include <memory>

// The I/O-thread half of WsServer: accepts TCP connections, reads each request head, upgrades WebSocket opening
// handshakes (any path, no subprotocol) and answers every other request with 400 and an empty body. Accepted
// sessions go to `onUpgraded`, on the I/O thread. At most `maxConnections` connections are held at once, from accept
// until the link is closed; one beyond them is closed at once.
class UpgradeListener : public std::enable_shared_from_this<UpgradeListener> {
public:
    using Upgraded = std::function<void(std::shared_ptr<LinkSession>)>;

    UpgradeListener(boost::asio::io_context &context, int maxConnections, Upgraded onUpgraded);

    // Binds 0.0.0.0 on `preferredPort` when it is free, else on a port the system picks, and listens; yields the port.
    // 0 asks for any port. Call before start(), on any thread; throws boost::system::system_error when the system
    // refuses.
    unsigned short listen(unsigned short preferredPort = 0);
    // Accepts on the I/O thread until stop().
    void start();
    // Has the I/O thread close the listening socket and drop connections still sending their head, then call
    // `stopped` there; returns at once. Any thread. The posted work keeps the listener alive until it has run.
    void stop(std::function<void()> stopped = {});

private:
    class Attempt;

    void _openWithAddressReuse();
    void _acceptNext();
    void _admit(boost::asio::ip::tcp::socket socket);
    void _acceptAfterPause();
    void _stopOnIoThread();

    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _acceptPause;
    ConnectionLimit _limit;
    Upgraded _onUpgraded;
    // Connections whose head has not been read in full yet.
    std::list<std::weak_ptr<Attempt>> _attempts;
};

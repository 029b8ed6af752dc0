#pragma once

#include "link/link_session.h"

#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <list>
#include <memory>

// The I/O-thread half of WsServer: accepts TCP connections, reads each request head, upgrades WebSocket opening
// handshakes (any path, no subprotocol) and answers every other request with 400 and an empty body. Accepted
// sessions go to `onUpgraded`, on the I/O thread.
class UpgradeListener : public std::enable_shared_from_this<UpgradeListener> {
public:
    using Upgraded = std::function<void(std::shared_ptr<LinkSession>)>;

    UpgradeListener(boost::asio::io_context &context, Upgraded onUpgraded);

    // Binds 0.0.0.0 on a port the system picks and listens. Call before start(), on any thread; throws
    // boost::system::system_error when the system refuses.
    unsigned short listen();
    // Accepts on the I/O thread until stop().
    void start();
    // Has the I/O thread close the listening socket and drop connections still sending their head, then call
    // `stopped` there; returns at once. Any thread. The posted work keeps the listener alive until it has run.
    void stop(std::function<void()> stopped = {});

private:
    class Attempt;

    void _acceptNext();
    void _stopOnIoThread();

    boost::asio::ip::tcp::acceptor _acceptor;
    Upgraded _onUpgraded;
    // Connections whose head has not been read in full yet.
    std::list<std::weak_ptr<Attempt>> _attempts;
};

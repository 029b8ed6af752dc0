#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>

// The one thread on which every WebSocket of this process does its network I/O, so framing, masking and socket
// copies never run on the UI thread. Shared by the server, the client's attempts and the links: it starts with the
// first of them and stops when the last lets go (always from the UI thread).
class LinkIoThread {
public:
    LinkIoThread();
    ~LinkIoThread();
    LinkIoThread(const LinkIoThread &) = delete;
    LinkIoThread &operator=(const LinkIoThread &) = delete;

    static std::shared_ptr<LinkIoThread> shared();

    boost::asio::io_context &context() { return _context; }

private:
    boost::asio::io_context _context { 1 };
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
    std::thread _thread;
};

#pragma once

#include <memory>

namespace boost::asio {
class io_context;
} // namespace boost::asio

// The one thread on which every WebSocket of this process does its network I/O, so framing, masking and socket
// copies never run on the UI thread (see common/threads.h). A handle: the service registry holds one and hands it to
// the server and the client, which give copies to every attempt and link they make. The thread runs until the last
// copy is gone, so no socket outlives the context it was made on.
class LinkIoThread {
public:
    // Starts a new thread. Call on the UI thread.
    LinkIoThread();

    boost::asio::io_context &context() const;
    // The thread beside it that may wait for the disk: reads of file blocks (FileBlock) that the page cache does not
    // hold.
    boost::asio::io_context &fileReads() const;

private:
    class Running;

    std::shared_ptr<Running> _running;
};

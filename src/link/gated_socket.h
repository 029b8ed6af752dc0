#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

// The TCP socket under a link's Beast stream, written by two writers: Beast (the handshake, and the control frames it
// sends by itself: pong, and the answer to a close) and the link's own frame writer, which sends the data frames that
// Beast would copy first. Their frames must not interleave on the wire, so the gate lets one writer at a time: Beast's
// write waits while one of the link's is under way and goes first once it ends, and the link writes only while Beast
// writes nothing. Beast serialises its own writes, so at most one of them waits here. I/O thread only.
class GatedSocket {
public:
    using next_layer_type = boost::asio::ip::tcp::socket;
    using executor_type = next_layer_type::executor_type;

    template<class... Args>
    explicit GatedSocket(Args &&...args)
        : _socket(std::forward<Args>(args)...)
    { }

    executor_type get_executor() { return _socket.get_executor(); }
    next_layer_type &next_layer() { return _socket; }
    const next_layer_type &next_layer() const { return _socket; }

    // Posted each time Beast's write has ended and the link may write again.
    void whenFree(std::function<void()> call) { _whenFree = std::move(call); }
    bool isFree() const { return !_linkWriting && !_beastWriting && !_held; }

    // The link's write of whole frames; only while `isFree`.
    template<class ConstBuffers, class Handler> void writeFrames(const ConstBuffers &buffers, Handler handler)
    {
        _linkWriting = true;
        // Asio's default condition hands the socket at most 64 KiB a call: a 1 MiB block took 16 system calls and as
        // many waits for the socket, twice the sender's CPU of a blocking copy. The kernel takes what its send buffer
        // holds either way.
        const auto untilAllWritten = [](boost::system::error_code error, std::size_t) {
            return error ? 0 : std::numeric_limits<std::size_t>::max();
        };
        boost::asio::async_write(_socket, buffers, untilAllWritten,
            [this, handler = std::move(handler)](boost::system::error_code error, std::size_t bytes) mutable {
                _linkWriting = false;
                if (std::unique_ptr<HeldWrite> held = std::move(_held))
                    held->start(*this);
                handler(error, bytes);
            });
    }

    // Beast's side of the stream.
    template<class MutableBuffers, class Token> auto async_read_some(const MutableBuffers &buffers, Token &&token)
    {
        return _socket.async_read_some(buffers, std::forward<Token>(token));
    }

    template<class ConstBuffers, class Token> auto async_write_some(const ConstBuffers &buffers, Token &&token)
    {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers &held) {
                if (_linkWriting)
                    _held = std::make_unique<HeldWriteOf<ConstBuffers, decltype(handler)>>(held, std::move(handler));
                else
                    _startBeastWrite(held, std::move(handler));
            },
            token, buffers);
    }

private:
    struct HeldWrite {
        virtual ~HeldWrite() = default;
        virtual void start(GatedSocket &gate) = 0;
    };
    template<class ConstBuffers, class Handler> struct HeldWriteOf final : HeldWrite {
        HeldWriteOf(const ConstBuffers &b, Handler h)
            : buffers(b)
            , handler(std::move(h))
        { }
        void start(GatedSocket &gate) override { gate._startBeastWrite(buffers, std::move(handler)); }
        ConstBuffers buffers;
        Handler handler;
    };

    template<class ConstBuffers, class Handler> void _startBeastWrite(const ConstBuffers &buffers, Handler handler)
    {
        _beastWriting = true;
        _socket.async_write_some(
            buffers, [this, handler = std::move(handler)](boost::system::error_code error, std::size_t bytes) mutable {
                // Beast writes the rest of a frame from inside this call, which sets the flag again; the link looks
                // only later, from the posted call, so it never writes between two pieces of Beast's frame.
                _beastWriting = false;
                if (_whenFree)
                    boost::asio::post(_socket.get_executor(), _whenFree);
                handler(error, bytes);
            });
    }

    next_layer_type _socket;
    std::function<void()> _whenFree;
    std::unique_ptr<HeldWrite> _held;
    bool _linkWriting = false;
    bool _beastWriting = false;
};

// How Beast ends the connection under a closed WebSocket: as for the plain socket.
inline void teardown(boost::beast::role_type role, GatedSocket &socket, boost::system::error_code &error)
{
    boost::beast::websocket::teardown(role, socket.next_layer(), error);
}

template<class Handler> void async_teardown(boost::beast::role_type role, GatedSocket &socket, Handler &&handler)
{
    boost::beast::websocket::async_teardown(role, socket.next_layer(), std::forward<Handler>(handler));
}

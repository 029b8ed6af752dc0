// Lays out messages that the input chooses with OutgoingFrames, masked as a client sends them or plain as a server
// does, and has Beast's reader in the other role read the bytes back: every message must come out whole, alone, in
// order, and nothing may be left over.

#include "link/outgoing_frames.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Lengths near each limit of the header's length encodings (7, 16 and 64 bits) and of copying beside the header.
std::size_t sizeFor(std::uint8_t kind, std::uint8_t low, std::uint8_t high)
{
    switch (kind % 5) {
    case 0:
        return low;
    case 1:
        return 120 + low % 16;
    case 2:
        return 4090 + low % 12;
    case 3:
        return 65530 + low % 12;
    default:
        return std::size_t(high) << 8 | low;
    }
}

struct Ends {
    boost::asio::io_context io;
    websocket::stream<beast::test::stream> client { io };
    websocket::stream<beast::test::stream> server { io };

    Ends()
    {
        client.next_layer().connect(server.next_layer());
        beast::error_code accepted = boost::asio::error::would_block;
        beast::error_code handshaken = boost::asio::error::would_block;
        server.async_accept([&](beast::error_code error) { accepted = error; });
        client.async_handshake("fuzz", "/", [&](beast::error_code error) { handshaken = error; });
        io.run();
        require(!accepted && !handshaken);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    const bool masked = data[0] & 1;
    MaskKey key {};
    std::memcpy(key.data(), data + 1, key.size());
    QList<QByteArray> messages;
    OutgoingFrames frames;
    // Three bytes per message: its length, and the seed of its bytes.
    for (std::size_t at = 5; at + 3 <= size; at += 3) {
        QByteArray message(qsizetype(sizeFor(data[at], data[at + 1], data[at + 2])), Qt::Uninitialized);
        for (qsizetype i = 0; i < message.size(); ++i)
            message[i] = char(data[at + 1] + i * (data[at + 2] | 1));
        // A masked payload is either masked here while it is copied or, as a sender's blocks are, beforehand.
        if (masked && data[at + 2] & 1) {
            QByteArray premasked = message;
            char *bytes = premasked.data();
            applyMask(bytes, bytes, std::size_t(premasked.size()), key);
            frames.appendMasked(premasked, key);
        } else {
            frames.append(message, masked ? std::optional(key) : std::nullopt);
        }
        // Every frame its own key, as a client sends them.
        key[messages.size() % key.size()] ^= data[at];
        messages << message;
    }
    std::size_t laidOut = 0;
    for (const boost::asio::const_buffer &piece : frames.buffers())
        laidOut += piece.size();
    require(frames.payloadBytes() == [&] {
        qint64 sum = 0;
        for (const QByteArray &message : messages)
            sum += message.size();
        return sum;
    }());

    Ends ends;
    // A client's frames are read by the server and the other way round; the reader sees the end of input after them.
    auto &writer = masked ? ends.client.next_layer() : ends.server.next_layer();
    auto &reader = masked ? ends.server : ends.client;
    require(boost::asio::write(writer, frames.buffers()) == laidOut);
    writer.close();
    for (const QByteArray &expected : messages) {
        beast::flat_buffer buffer;
        beast::error_code error;
        reader.read(buffer, error);
        require(!error && reader.got_binary() && buffer.size() == std::size_t(expected.size()));
        require(std::memcmp(buffer.data().data(), expected.constData(), buffer.size()) == 0);
    }
    beast::flat_buffer rest;
    beast::error_code end;
    reader.read(rest, end);
    require(end && rest.size() == 0);
    return 0;
}

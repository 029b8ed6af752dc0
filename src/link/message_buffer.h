#pragma once

#include "common/byte_array_pool.h"

#include <boost/asio/buffer.hpp>

#include <QByteArray>

#include <cstddef>

// A dynamic buffer (in Asio's sense) that keeps its bytes in a QByteArray. Beast reads a message's payload straight
// into it, and `take` hands a large message on without copying it: a link carries messages of 1 MiB, and one copy per
// message was a tenth of the receiver's work. The memory of messages their users have let go of is reused. Small
// messages are copied out instead.
class MessageBuffer {
public:
    using const_buffers_type = boost::asio::const_buffer;
    using mutable_buffers_type = boost::asio::mutable_buffer;

    // Holds at most `maxSize` bytes.
    explicit MessageBuffer(std::size_t maxSize);

    std::size_t size() const { return _size; }
    std::size_t max_size() const { return _maxSize; }
    std::size_t capacity() const { return std::size_t(_bytes.capacity()); }
    const_buffers_type data() const { return { _bytes.constData(), _size }; }

    // Room for `count` more bytes after the ones held; throws std::length_error beyond `max_size`.
    mutable_buffers_type prepare(std::size_t count);
    void commit(std::size_t count);
    void consume(std::size_t count);

    // The bytes held, as one QByteArray; the buffer is empty afterwards.
    QByteArray take();

private:
    std::size_t _maxSize;
    ByteArrayPool _pool;
    // Bytes [0, _size) are held; the rest is room prepared for the next read.
    QByteArray _bytes;
    std::size_t _size = 0;
};

#include "link/message_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// Enough for the messages a receiver has in flight (8 MiB not yet taken from the link, 4 MiB waiting to be written)
// in blocks of 1 MiB.
constexpr std::size_t keptMessages = 16;
// Larger messages (long texts) are rare; their memory is not held on to.
constexpr qsizetype largestKeptMessage = 2 * 1024 * 1024;
// Messages up to this size (texts, frame headers) are copied out and the buffer stays for the next one: in a burst of
// them, a small allocation each costs far less than a read-sized one.
constexpr std::size_t largestCopiedMessage = 4096;

} // namespace

MessageBuffer::MessageBuffer(std::size_t maxSize)
    : _maxSize(maxSize)
    , _pool(keptMessages, largestKeptMessage)
{ }

MessageBuffer::mutable_buffers_type MessageBuffer::prepare(std::size_t count)
{
    if (count > _maxSize - _size)
        throw std::length_error("MessageBuffer::prepare: too large");
    const auto needed = qsizetype(_size + count);
    if (_bytes.capacity() < needed) {
        // At least twice the bytes held, so a message that arrives in many small fragments is copied a logarithmic
        // number of times rather than once per fragment (16 MiB in 4 KiB fragments were 4,096 copies, 32 GiB in all). A
        // message's first piece, and the rest of a message sent as one frame, still get exactly what they need.
        const auto grown = std::min(std::max(needed, 2 * qsizetype(_size)), qsizetype(_maxSize));
        QByteArray larger = _pool.acquire(grown);
        std::memcpy(larger.data(), _bytes.constData(), _size);
        _bytes = std::move(larger);
    } else if (_bytes.size() < needed) {
        _bytes.resize(needed);
    }
    return { _bytes.data() + _size, count };
}

void MessageBuffer::commit(std::size_t count)
{
    _size += std::min(count, std::size_t(_bytes.size()) - _size);
}

void MessageBuffer::consume(std::size_t count)
{
    const std::size_t consumed = std::min(count, _size);
    _bytes.remove(0, qsizetype(consumed));
    _size -= consumed;
}

QByteArray MessageBuffer::take()
{
    if (_size <= largestCopiedMessage) {
        QByteArray copy(_bytes.constData(), qsizetype(_size));
        _size = 0;
        return copy;
    }
    QByteArray message = std::exchange(_bytes, QByteArray());
    message.truncate(qsizetype(_size));
    _size = 0;
    _pool.keep(message);
    return message;
}

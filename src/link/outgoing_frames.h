#pragma once

#include <boost/asio/buffer.hpp>

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

// The key a WebSocket client masks a frame's payload with: a fresh random one for every frame.
using MaskKey = std::array<unsigned char, 4>;
MaskKey freshMaskKey();

// Binary WebSocket messages laid out for one write to the socket, each as one final frame, in order. Headers and small
// payloads are copied side by side into one buffer, so a burst of texts goes out in one system call instead of one
// each; a larger payload is sent from its own memory. A client must mask what it sends (the WebSocket standard, to
// protect proxies): a payload masked beforehand (a file block, masked where it was read) is sent as it is, any other is
// masked while it is copied. No I/O.
class OutgoingFrames {
public:
    // Adds `message` as one frame, masked with `mask` while it is copied when given (a fresh key for every frame).
    void append(const QByteArray &message, std::optional<MaskKey> mask);
    // Adds a frame whose payload was already masked with `mask`.
    void appendMasked(const QByteArray &masked, const MaskKey &mask);
    bool isEmpty() const { return _frames == 0; }
    qint64 payloadBytes() const { return _payloadBytes; }
    // Every frame's bytes, in order; valid until the next change.
    std::vector<boost::asio::const_buffer> buffers() const;
    // Keeps the memory for the next batch.
    void clear();

private:
    void _appendPayload(const QByteArray &payload);

    // Copied bytes [0, copiedUpTo) of `_bytes` go out before `payload`.
    struct Borrowed {
        qsizetype copiedUpTo;
        QByteArray payload;
    };

    QByteArray _bytes;
    std::vector<Borrowed> _borrowed;
    qint64 _payloadBytes = 0;
    int _frames = 0;
};

// XORs `count` bytes from `from` into `to` with `key`, as if the key were repeated from the first byte; `to` may be
// `from`.
void applyMask(char *to, const char *from, std::size_t count, const MaskKey &key);

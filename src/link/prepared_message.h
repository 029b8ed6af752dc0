#pragma once

#include <QByteArray>

#include <array>
#include <optional>

// The key a WebSocket client masks a frame's payload with: a fresh random one for every frame.
using MaskKey = std::array<unsigned char, 4>;
MaskKey freshMaskKey();

// A binary message made ready for its link on the thread that produced it (see MessagePreparation).
struct PreparedMessage {
    // The payload, already masked with `mask` when it has one.
    QByteArray bytes;
    std::optional<MaskKey> mask;
};

// How a link wants its messages prepared before they reach it; a plain value that any thread may use. A link that
// must mask what it sends (the side that opened a WebSocket) has a large payload masked where it was produced, while
// the bytes are still in that core's cache, and then sends it from there without copying it again.
struct MessagePreparation {
    bool masks = false;

    // Masks `message` in place with a fresh key when the link masks; a message nobody else holds is not copied.
    PreparedMessage prepare(QByteArray message) const;
};

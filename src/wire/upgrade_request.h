#pragma once

#include <QByteArrayView>

// Reading the head of an HTTP request to tell a WebSocket opening handshake from any other request.
namespace UpgradeRequest {

// A peer chooses how long its request head is; anything longer than this is refused rather than buffered.
inline constexpr qsizetype maxHeadSize = 16 * 1024;

// True when `head` is a WebSocket opening handshake by the rules of RFC 6455 section 4.2.1: a GET of HTTP/1.1 or
// later with Host, "Upgrade: websocket", a Connection header naming "Upgrade", a 16-byte Sec-WebSocket-Key and
// Sec-WebSocket-Version 13. The path and origin play no part.
bool isWebSocketUpgrade(QByteArrayView head);

} // namespace UpgradeRequest

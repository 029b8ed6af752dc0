#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The start of one frame of the transfer stream, in the two pieces that the sender puts in separate messages: the
// 4-byte big-endian header length and the compact UTF-8 JSON header. A file frame's body follows on the link.
struct FrameHead {
    QByteArray headerLength;
    QByteArray header;

    QByteArray bytes() const { return headerLength + header; }
};

// A peer chooses the header length; a reader refuses anything over 64 KiB so one bad peer cannot make it buffer
// without bound. A text whose header would be longer cannot be received.
inline constexpr quint32 maxHeaderLength = 64 * 1024;

// {"type":"text","text":...}
FrameHead textFrameHead(const QString &text);
// {"type":"file","name":...,"size":...}; `size` body bytes follow.
FrameHead fileFrameHead(const QString &name, qint64 size);

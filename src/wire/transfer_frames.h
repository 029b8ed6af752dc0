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

// A peer chooses the header length; a reader refuses anything over 16 MiB so one bad peer cannot make it buffer
// without bound. The limit stays far above any text a user types or pastes; a longer text is not sent.
inline constexpr quint32 maxHeaderLength = 16 * 1024 * 1024;

// {"type":"text","text":...}
FrameHead textFrameHead(const QString &text);
// {"type":"file","name":...,"size":...}; `size` body bytes follow.
FrameHead fileFrameHead(const QString &name, qint64 size);

#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// A frame with any header bytes at all, for headers the writer would never produce.
inline QByteArray rawFrame(const QByteArray &header)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(header.size()), frame.data());
    return frame + header;
}

// `stream` cut into messages of `size` bytes (the last one shorter), as a sender's blocks arrive.
inline QList<QByteArray> messagesOf(const QByteArray &stream, qsizetype size)
{
    QList<QByteArray> messages;
    for (qsizetype offset = 0; offset < stream.size(); offset += size)
        messages.append(stream.sliced(offset, qMin(size, stream.size() - offset)));
    return messages;
}

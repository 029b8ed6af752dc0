#pragma once

#include <QByteArray>
#include <QtEndian>

// A frame with any header bytes at all, for headers the writer would never produce.
inline QByteArray rawFrame(const QByteArray &header)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(header.size()), frame.data());
    return frame + header;
}

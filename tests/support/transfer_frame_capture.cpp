/*
 * Rebuilds frames from a link's messages, whose boundaries need not match those of the frames.
 * Incoming bytes gather in a buffer; a complete header opens a frame, and body bytes are hashed
 * and dropped until the frame is full and joins `frames`. The free functions make test files and
 * hash them, so that a sent file can be compared with the captured body.
 */
#include "transfer_frame_capture.h"

#include "link/peer_link.h"

#include <QFile>
#include <QtEndian>

TransferFrameCapture::TransferFrameCapture(PeerLink &link)
{
    connect(&link, &PeerLink::binaryMessageReceived, this, &TransferFrameCapture::_take);
}

void TransferFrameCapture::_take(const QByteArray &message)
{
    ++messageCount;
    byteCount += message.size();
    if (firstMessages.size() < 16)
        firstMessages.append(message);
    _buffer.append(message);
    // One message may hold several frames or a piece of one, so the loop runs until the buffer
    // can't complete the next step.
    for (;;) {
        if (!_current) {
            if (_buffer.size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(_buffer.constData());
            // The prefix doesn't count itself: 00 00 00 2A announces 42 header bytes, so parsing
            // waits for 46.
            if (_buffer.size() < 4 + qsizetype(length))
                return;
            Frame frame;
            frame.header = nlohmann::json::parse(_buffer.mid(4, length).toStdString());
            _buffer.remove(0, 4 + length);
            // Only a "file" header is followed by a body; other frames end in this same pass with
            // the hash of no bytes.
            _remaining = frame.header.value("type", "") == "file" ? frame.header.at("size").get<qint64>() : 0;
            _hash.reset();
            _current = frame;
        }
        // Never reaches past the body into the next frame. A body of 10 that arrives as 6 and 4
        // leaves 4 remaining after the first message and ends with the second.
        const qint64 take = std::min<qint64>(_remaining, _buffer.size());
        _hash.addData(QByteArrayView(_buffer).first(take));
        _buffer.remove(0, take);
        _remaining -= take;
        if (_remaining > 0)
            return;
        _current->bodySize = _current->header.value("size", qint64(0));
        _current->bodySha256 = _hash.result();
        frames.append(*_current);
        _current.reset();
    }
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

void writePatternFile(const QString &path, qint64 size, int seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The i / 251 term shifts the values, as i * 31 alone would repeat every 256 bytes. With seed
    // 1, byte 0 is 7 and byte 251 is 109.
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 31 + seed * 7 + i / 251) & 0xff);
    for (qint64 written = 0; written < size;) {
        const qint64 chunk = std::min<qint64>(block.size(), size - written);
        file.write(block.constData(), chunk);
        written += chunk;
    }
}

/*
 * Builds the opening bytes of a frame: each public function fills a JSON header, and frameHead()
 * serialises it and computes its length field.
 */
#include "wire/transfer_frames.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

namespace {

FrameHead frameHead(const nlohmann::ordered_json &header)
{
    const std::string json = header.dump();
    const QByteArray headerBytes(json.data(), qsizetype(json.size()));
    QByteArray lengthBytes(4, Qt::Uninitialized);
    // The length counts UTF-8 bytes, not characters: {"type":"text","text":"é"} is 27 bytes,
    // written as 00 00 00 1B.
    qToBigEndian(quint32(headerBytes.size()), lengthBytes.data());
    return { lengthBytes, headerBytes };
}

} // namespace

FrameHead textFrameHead(const QString &text)
{
    nlohmann::ordered_json header;
    header["type"] = "text";
    header["text"] = text.toStdString();
    return frameHead(header);
}

FrameHead fileFrameHead(const QString &name, qint64 size)
{
    nlohmann::ordered_json header;
    header["type"] = "file";
    header["name"] = name.toStdString();
    header["size"] = size;
    return frameHead(header);
}

// Feeds arbitrary bytes to FrameParser, cut into messages whose size the first input byte chooses, and checks what
// every consumer of the parser relies on.

#include "wire/frame_parser.h"
#include "wire/transfer_frames.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(u'/')
        && !name.contains(QChar::Null);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto messageSize = std::size_t(data[0]) + 1;
    FrameParser parser;
    qint64 bodyLeft = -1; // -1 outside a file frame
    for (std::size_t offset = 1; offset < size; offset += messageSize) {
        const QByteArray message(
            reinterpret_cast<const char *>(data + offset), qsizetype(std::min(messageSize, size - offset)));
        parser.append(message);
        for (;;) {
            // Never more than the message's tail plus one header-length field and header.
            require(parser.bufferedBytes() <= message.size() + 4 + qsizetype(maxHeaderLength));
            const Frame::Event event = parser.next();
            if (std::holds_alternative<Frame::NeedMoreBytes>(event))
                break;
            if (std::holds_alternative<Frame::Malformed>(event)) {
                require(std::holds_alternative<Frame::Malformed>(parser.next()));
                return 0;
            }
            if (const auto *header = std::get_if<Frame::FileHeader>(&event)) {
                require(bodyLeft == -1 && header->size >= 0 && isPlainFileName(header->name));
                bodyLeft = header->size;
            } else if (const auto *body = std::get_if<Frame::FileBody>(&event)) {
                require(!body->bytes.isEmpty() && body->bytes.size() <= bodyLeft);
                require(body->bytes.data() >= message.constData()
                    && body->bytes.data() + body->bytes.size() <= message.constData() + message.size());
                bodyLeft -= body->bytes.size();
            } else if (std::holds_alternative<Frame::FileEnd>(event)) {
                require(bodyLeft == 0);
                bodyLeft = -1;
            } else {
                require(bodyLeft == -1); // a text frame never interrupts a body
            }
        }
    }
    return 0;
}

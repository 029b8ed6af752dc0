#include "link/outgoing_frames.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

// Payloads up to this size are copied next to their header: copying them costs less than a buffer of their own in
// the write, and a burst of them becomes one contiguous run.
constexpr qsizetype largestCopiedPayload = 4096;

constexpr unsigned char finalBinaryFrame = 0x82;
constexpr unsigned char maskedBit = 0x80;
// Payload lengths up to 125 fit the second byte; 126 announces a 16-bit length, 127 a 64-bit one (network order).
constexpr qsizetype largestShortLength = 125;
constexpr unsigned char sixteenBitLength = 126;
constexpr unsigned char sixtyFourBitLength = 127;

void appendHeader(QByteArray &to, qsizetype length, const std::optional<MaskKey> &mask)
{
    const unsigned char masked = mask ? maskedBit : 0;
    to.append(char(finalBinaryFrame));
    if (length <= largestShortLength) {
        to.append(char(masked | length));
    } else {
        const bool sixteenBits = length <= 0xffff;
        to.append(char(masked | (sixteenBits ? sixteenBitLength : sixtyFourBitLength)));
        for (int shift = sixteenBits ? 8 : 56; shift >= 0; shift -= 8)
            to.append(char((quint64(length) >> shift) & 0xff));
    }
    if (mask)
        to.append(reinterpret_cast<const char *>(mask->data()), qsizetype(mask->size()));
}

// Every byte a client sends is masked; the loop is built twice, for processors with AVX2 and for the others.
[[gnu::always_inline]] inline void maskBytes(char *to, const char *from, std::size_t count, const MaskKey &key)
{
    // Thirty-two bytes at a time, one AVX2 register or two SSE2 ones; the key repeats every four bytes.
    using Chunk = std::uint32_t __attribute__((vector_size(32)));
    std::uint32_t word = 0;
    std::memcpy(&word, key.data(), sizeof word);
    const Chunk wide = Chunk {} + word;
    std::size_t done = 0;
    for (; done + sizeof(Chunk) <= count; done += sizeof(Chunk)) {
        Chunk chunk;
        std::memcpy(&chunk, from + done, sizeof chunk);
        chunk ^= wide;
        std::memcpy(to + done, &chunk, sizeof chunk);
    }
    for (; done < count; ++done)
        to[done] = char(from[done] ^ key[done % key.size()]);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void maskBytesWithAvx2(char *to, const char *from, std::size_t count, const MaskKey &key)
{
    maskBytes(to, from, count, key);
}
#endif

} // namespace

MaskKey freshMaskKey()
{
    const quint32 random = QRandomGenerator::global()->generate();
    return { uchar(random), uchar(random >> 8), uchar(random >> 16), uchar(random >> 24) };
}

// Chosen here rather than by the loader (target_clones): its resolver runs before a sanitizer's runtime is up.
void applyMask(char *to, const char *from, std::size_t count, const MaskKey &key)
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return maskBytesWithAvx2(to, from, count, key);
#endif
    maskBytes(to, from, count, key);
}

void OutgoingFrames::append(const QByteArray &message, std::optional<MaskKey> mask)
{
    appendHeader(_bytes, message.size(), mask);
    if (mask) {
        const qsizetype at = _bytes.size();
        _bytes.resize(at + message.size());
        applyMask(_bytes.data() + at, message.constData(), std::size_t(message.size()), *mask);
        _payloadBytes += message.size();
        ++_frames;
    } else {
        _appendPayload(message);
    }
}

void OutgoingFrames::appendMasked(const QByteArray &masked, const MaskKey &mask)
{
    appendHeader(_bytes, masked.size(), mask);
    _appendPayload(masked);
}

void OutgoingFrames::_appendPayload(const QByteArray &payload)
{
    if (payload.size() <= largestCopiedPayload)
        _bytes.append(payload);
    else
        _borrowed.push_back({ _bytes.size(), payload });
    _payloadBytes += payload.size();
    ++_frames;
}

std::vector<boost::asio::const_buffer> OutgoingFrames::buffers() const
{
    std::vector<boost::asio::const_buffer> pieces;
    qsizetype from = 0;
    const auto copied = [&](qsizetype upTo) {
        if (upTo > from)
            pieces.emplace_back(_bytes.constData() + from, std::size_t(upTo - from));
        from = upTo;
    };
    for (const Borrowed &borrowed : _borrowed) {
        copied(borrowed.copiedUpTo);
        pieces.emplace_back(borrowed.payload.constData(), std::size_t(borrowed.payload.size()));
    }
    copied(_bytes.size());
    return pieces;
}

void OutgoingFrames::clear()
{
    _bytes.resize(0);
    _borrowed.clear();
    _payloadBytes = 0;
    _frames = 0;
}

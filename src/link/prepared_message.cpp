/*
 * Masks payloads by XOR with a random key, returned alongside so the frame header can carry it.
 */
#include "link/prepared_message.h"

#include "link/outgoing_frames.h"

#include <QRandomGenerator>

MaskKey freshMaskKey()
{
    const quint32 random = QRandomGenerator::global()->generate();
    return { uchar(random), uchar(random >> 8), uchar(random >> 16), uchar(random >> 24) };
}

PreparedMessage MessagePreparation::prepare(QByteArray message) const
{
    if (!masks)
        return { std::move(message), std::nullopt };
    const MaskKey key = freshMaskKey();
    // `data()` detaches shared bytes first, so other holders keep theirs unmasked.
    char *bytes = message.data();
    applyMask(bytes, bytes, std::size_t(message.size()), key);
    return { std::move(message), key };
}

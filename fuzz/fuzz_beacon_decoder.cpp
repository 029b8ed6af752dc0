// Feeds arbitrary datagrams to decodeBeacon and checks what the beacon service relies on: only strict UTF-8 is
// accepted, and an accepted beacon's fields survive being sent again unchanged.

#include "wire/beacon_codec.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isStrictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView payload(data, qsizetype(size));
    const std::optional<Beacon> beacon = decodeBeacon(payload);
    if (!beacon)
        return 0;
    require(isStrictUtf8(payload));

    const QByteArray again = encodeBeacon(beacon->room, beacon->port, beacon->name, beacon->type);
    require(decodeBeacon(again) == beacon);
    return 0;
}

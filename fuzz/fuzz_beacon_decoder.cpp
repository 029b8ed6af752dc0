// Feeds arbitrary datagrams to decodeBeacon and checks what the beacon service relies on: only strict UTF-8 is
// accepted, and an accepted beacon's fields survive being sent again unchanged.

#include "features/discovery_screen/application/beacon_codec.h"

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
    const QString source = QStringLiteral("198.51.100.7");
    const Timestamp receivedAt(1'700'000'000'000'000);
    const std::optional<DeviceInfo> device = decodeBeacon(payload, source, receivedAt);
    if (!device)
        return 0;
    require(isStrictUtf8(payload));
    require(device->ip() == source && device->lastSeen() == receivedAt);

    const QByteArray again = encodeBeacon(device->roomCode(), device->tcpPort(), device->name(), device->deviceType());
    require(decodeBeacon(again, source, receivedAt) == device);
    return 0;
}

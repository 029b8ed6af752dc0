/*
 * Turns the Wi-Fi address and mask texts into a list holding one broadcast address. Both texts go
 * through the same parser, and the four numbers of each are combined octet by octet from the left.
 * With either text absent nothing is parsed and the limited broadcast address is returned.
 */
#include "features/discovery_screen/application/broadcast_targets.h"

#include "common/async.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

constexpr int octetCount = 4;

bool isDecimal(QStringView part)
{
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The four leading parts of a dotted text. Every part must be a decimal number; values above 255 are refused later.
std::array<quint64, octetCount> dottedParts(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() < octetCount)
        throw TavrinError(QStringLiteral("not a dotted IPv4 text: %1").arg(text));
    std::array<quint64, octetCount> numbers {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const quint64 number = parts[i].toULongLong(&ok, 10);
        // toULongLong alone would accept a sign or surrounding spaces, and the digit check alone
        // would miss a number too big for 64 bits.
        if (!isDecimal(parts[i]) || !ok)
            throw TavrinError(QStringLiteral("not a dotted IPv4 text: %1").arg(text));
        if (i < octetCount)
            numbers[static_cast<size_t>(i)] = number;
    }
    return numbers;
}

} // namespace

QList<QHostAddress> broadcastTargets(const std::optional<QString> &address, const std::optional<QString> &mask)
{
    if (!address || !mask)
        return { QHostAddress(QHostAddress::Broadcast) };

    const auto addressParts = dottedParts(*address);
    const auto maskParts = dottedParts(*mask);
    quint32 broadcast = 0;
    for (size_t i = 0; i < octetCount; ++i) {
        // With address octet 10, mask 255 gives 10 | 0 = 10 and mask 0 gives 10 | 255 = 255. A
        // part above 255 keeps its high bits and is refused below: mask 256 gives at least 511.
        const quint64 octet = addressParts[i] | (maskParts[i] ^ 255U);
        if (octet > 255)
            throw TavrinError(QStringLiteral("no IPv4 broadcast address for %1 / %2").arg(*address, *mask));
        broadcast = (broadcast << 8) | static_cast<quint32>(octet);
    }
    return { QHostAddress(broadcast) };
}

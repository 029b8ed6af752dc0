#include "wire/beacon_codec.h"

#include "wire/utf8_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

QString textOf(const Json &value)
{
    return utf8Text(value.get_ref<const std::string &>());
}

// JSON numbers come as signed, unsigned or floating values; a port is any signed 64-bit integer, fractions cut
// toward zero. Values outside that range are refused rather than converted with undefined behaviour.
std::optional<qint64> portOf(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto unsignedPort = value.get<quint64>();
        if (unsignedPort > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(unsignedPort);
    }
    case Json::value_t::number_float: {
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; every double in [-2^63, 2^63) converts without overflow.
        constexpr double limit = 9223372036854775808.0;
        if (!(truncated >= -limit && truncated < limit))
            return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    default:
        return std::nullopt;
    }
}

bool startsWithByteOrderMark(QByteArrayView payload)
{
    return payload.startsWith(QByteArrayView("\xEF\xBB\xBF"));
}

} // namespace

QByteArray encodeBeacon(const QString &room, qint64 port, const QString &name, const QString &type)
{
    Json beacon = Json::object();
    beacon["room"] = room.toStdString();
    beacon["port"] = port;
    beacon["name"] = name.toStdString();
    beacon["type"] = type.toStdString();
    // dump() writes compact text and leaves non-ASCII as UTF-8; strings come from QString, so they are valid UTF-8.
    return QByteArray::fromStdString(beacon.dump());
}

std::optional<Beacon> decodeBeacon(QByteArrayView payload)
{
    // The parser validates UTF-8 strictly (overlong forms, surrogates and truncated sequences fail) but would skip
    // a leading byte order mark, which decoded text would carry as a character that JSON does not allow.
    if (startsWithByteOrderMark(payload))
        return std::nullopt;
    // The parser takes a NUL byte for the end of its input and would ignore whatever follows; JSON text never holds
    // one (not even inside a string), so such a payload is no beacon.
    if (payload.contains('\0'))
        return std::nullopt;
    const Json beacon = Json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    if (!beacon.is_object())
        return std::nullopt;

    static const std::array<const char *, 4> requiredKeys { "room", "port", "name", "type" };
    for (const char *key : requiredKeys) {
        if (!beacon.contains(key))
            return std::nullopt;
    }
    const Json &room = beacon.at("room");
    const Json &name = beacon.at("name");
    const Json &type = beacon.at("type");
    if (!room.is_string() || !name.is_string() || !type.is_string())
        return std::nullopt;
    const std::optional<qint64> port = portOf(beacon.at("port"));
    if (!port)
        return std::nullopt;

    return Beacon { .room = textOf(room), .port = *port, .name = textOf(name), .type = textOf(type) };
}

#pragma once

#include <QString>

#include <optional>

// The Wi-Fi interface's IPv4 address and subnet mask, as dotted text, or nothing when there is none.
class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    virtual std::optional<QString> wifiIPv4Address() const = 0;
    virtual std::optional<QString> wifiSubnetMask() const = 0;
};

#pragma once

#include "platform/network_info.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace LinuxNetwork {

// What matters about one network interface when picking the one whose address this machine announces.
struct InterfaceFacts {
    QString name;
    bool wireless = false;
    bool up = false;
    QString ipv4; // empty when the interface has no IPv4 address
    QString netmask;
};

// The interface of the default route with the lowest metric in the text of /proc/net/route (destination and mask
// 0.0.0.0, route up), or nothing when there is none.
std::optional<QString> defaultRouteInterface(QStringView routeTable);

// The first wireless interface that is up with an IPv4 address; failing that, the default route's interface when it
// is up with one (a desktop on a cable has no Wi-Fi but the same role); otherwise nothing.
std::optional<InterfaceFacts> chooseInterface(
    const QList<InterfaceFacts> &interfaces, const std::optional<QString> &defaultRouteInterface);

} // namespace LinuxNetwork

// The "Wi-Fi" address and mask on Linux, asked afresh on every call since interfaces come and go.
class LinuxNetworkInfo : public NetworkInfo {
public:
    std::optional<QString> wifiIPv4Address() const override;
    std::optional<QString> wifiSubnetMask() const override;

private:
    std::optional<LinuxNetwork::InterfaceFacts> _currentInterface() const;
};

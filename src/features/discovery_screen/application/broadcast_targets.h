#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// Where beacons go: the directed broadcast address of the Wi-Fi network (every octet is the address octet OR the
// inverted mask octet), or 255.255.255.255 when the address or the mask is unknown. Throws TavrinError when a text
// is not at least four dot-separated decimal numbers (parts after the fourth are checked, then ignored) or an octet
// comes out above 255.
QList<QHostAddress> broadcastTargets(const std::optional<QString> &address, const std::optional<QString> &mask);

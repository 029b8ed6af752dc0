#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QString>

#include <optional>

// What the transfer route carries from the discovery screen to the transfer screen: the peer and the open link.
// Neither the arguments nor the screen own the link's closing; the transfer controller does.
struct TransferRouteArgs {
    std::optional<QString> key; // never given by the application
    DeviceInfo deviceInfo;
    PeerLinkPtr socket;

    // Equal peers by value, and the very same link object.
    friend bool operator==(const TransferRouteArgs &a, const TransferRouteArgs &b)
    {
        return a.key == b.key && a.deviceInfo == b.deviceInfo && a.socket.get() == b.socket.get();
    }

    // "TransferRouteArgs{key: null, deviceInfo: …, socket: …}"
    QString toString() const;
};

// The exclusive or of the key's, the peer's and the link's identity hashes.
size_t qHash(const TransferRouteArgs &args, size_t seed = 0) noexcept;

// The route to the transfer screen for one peer and one open link.
struct TransferRoute {
    static constexpr QStringView name = u"TransferRoute";

    TransferRoute(DeviceInfo deviceInfo, PeerLinkPtr socket)
        : args { std::nullopt, std::move(deviceInfo), std::move(socket) }
    { }

    TransferRouteArgs args;
};

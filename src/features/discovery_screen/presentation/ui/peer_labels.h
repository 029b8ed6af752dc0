#pragma once

#include "features/discovery_screen/domain/models/device_info.h"

#include <QString>

// How a peer is named on screen. Only the drawing changes: the record keeps the values its peer sent.
namespace PeerLabels {

// The peer's name, or "Unknown device" for a peer whose platform could not say its model.
QString title(const QString &name);
QString title(const DeviceInfo &device);
// Where the peer is: its host name (the room it announces) and its address, "host-a · 192.168.1.20:50123".
QString place(const DeviceInfo &device);
// "Desk (host-a, 192.168.1.20)": who is asking to connect.
QString who(const DeviceInfo &device);

} // namespace PeerLabels

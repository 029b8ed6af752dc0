#pragma once

#include "platform/device_information.h"

class PeerSettings;

// What the beacons say about this machine: the name the user chose in place of the model, the platform's answers
// otherwise. The beacon service reads the name once per run, so a new name goes out from the next run on.
class NamedDeviceInformation final : public DeviceInformation {
public:
    NamedDeviceInformation(DeviceInformation &platform, const PeerSettings &settings);

    std::optional<QString> modelIdentifier() const override;
    QString localHostName() const override;

private:
    DeviceInformation &_platform;
    const PeerSettings &_settings;
};

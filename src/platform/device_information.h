#pragma once

#include <QString>

#include <optional>

// What the platform says about this machine.
class DeviceInformation {
public:
    virtual ~DeviceInformation() = default;
    // The hardware model identifier; nothing when the query fails.
    virtual std::optional<QString> modelIdentifier() const = 0;
    virtual QString localHostName() const = 0;
};

#pragma once

#include "platform/device_information.h"

// This machine's model from the firmware's DMI table and its host name.
class LinuxDeviceInformation : public DeviceInformation {
public:
    // `dmiDirectory` holds product_name, product_family and board_name; tests point it at their own files.
    explicit LinuxDeviceInformation(QString dmiDirectory = QStringLiteral("/sys/class/dmi/id"));

    // The first non-blank of product_name, product_family and board_name; nothing when none can be read (virtual
    // machines and boards without DMI).
    std::optional<QString> modelIdentifier() const override;
    QString localHostName() const override;

private:
    QString _dmiDirectory;
};

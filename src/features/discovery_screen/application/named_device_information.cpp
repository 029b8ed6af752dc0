/*
 * Puts the user's chosen device name ahead of the platform's model identifier, reading the
 * settings on each call, and passes the host name through from the platform unchanged.
 */
#include "features/discovery_screen/application/named_device_information.h"

#include "features/discovery_screen/application/peer_settings.h"

NamedDeviceInformation::NamedDeviceInformation(DeviceInformation &platform, const PeerSettings &settings)
    : _platform(platform)
    , _settings(settings)
{ }

std::optional<QString> NamedDeviceInformation::modelIdentifier() const
{
    if (std::optional<QString> chosen = _settings.deviceName())
        return chosen;
    return _platform.modelIdentifier();
}

QString NamedDeviceInformation::localHostName() const
{
    return _platform.localHostName();
}

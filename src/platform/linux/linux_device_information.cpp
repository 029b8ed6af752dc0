/*
 * Reads the machine's model from text files in one directory, trying three names in order until
 * one has text, and takes the host name from Qt.
 */
#include "platform/linux/linux_device_information.h"

#include <QFile>
#include <QSysInfo>

LinuxDeviceInformation::LinuxDeviceInformation(QString dmiDirectory)
    : _dmiDirectory(std::move(dmiDirectory))
{ }

std::optional<QString> LinuxDeviceInformation::modelIdentifier() const
{
    for (const char *entry : { "product_name", "product_family", "board_name" }) {
        QFile file(_dmiDirectory + u'/' + QLatin1StringView(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Trimming removes the closing line break; a file with nothing but white space is passed
        // over.
        const QString value = QString::fromUtf8(file.readAll()).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

QString LinuxDeviceInformation::localHostName() const
{
    return QSysInfo::machineHostName();
}

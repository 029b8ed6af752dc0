/*
 * Works out which interface's IPv4 address and mask stand for this machine. Each query takes a new
 * snapshot: Qt lists the interfaces, the kernel's route table is read as text, and the two lead to
 * one choice. Parsing the table and choosing depend on nothing but their arguments, so both can be
 * tried with made-up data.
 */
#include "platform/linux/linux_network_info.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 routeUp = 0x1; // RTF_UP

const QString sysClassNet = QStringLiteral("/sys/class/net/");

// Either entry is enough, since a wireless driver may provide just one of them.
bool isWireless(const QString &interfaceName)
{
    return QFileInfo::exists(sysClassNet + interfaceName + QStringLiteral("/wireless"))
        || QFileInfo::exists(sysClassNet + interfaceName + QStringLiteral("/phy80211"));
}

LinuxNetwork::InterfaceFacts factsOf(const QNetworkInterface &interface)
{
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    // Takes the first IPv4 entry, and the address and mask both come from it, so they belong
    // together.
    const auto ipv4 = std::find_if(entries.begin(), entries.end(),
        [](const QNetworkAddressEntry &entry) { return entry.ip().protocol() == QAbstractSocket::IPv4Protocol; });
    const bool hasIPv4 = ipv4 != entries.end();
    // IsUp says that the interface is enabled, IsRunning that it has a working link. A port with
    // no cable can have the first without the second, so both are required.
    const auto flags = interface.flags();
    return { .name = interface.name(),
        .wireless = isWireless(interface.name()),
        .up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning),
        .ipv4 = hasIPv4 ? ipv4->ip().toString() : QString(),
        .netmask = hasIPv4 ? ipv4->netmask().toString() : QString() };
}

bool usable(const LinuxNetwork::InterfaceFacts &facts)
{
    return facts.up && !facts.ipv4.isEmpty();
}

} // namespace

std::optional<QString> LinuxNetwork::defaultRouteInterface(QStringView routeTable)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; numbers in hexadecimal except the metric.
    // The first line is a header.
    std::optional<QString> best;
    // Starts at the largest value so that the first default route found can beat it.
    quint64 bestMetric = std::numeric_limits<quint64>::max();
    const QStringList lines = routeTable.toString().split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The columns are padded with tabs and spaces; `simplified` makes each run one space, so
        // the split yields no empty columns.
        const QStringList columns = lines[i].simplified().split(u' ');
        // The mask in column 7 is the last one read, so a shorter line is skipped.
        if (columns.size() < 8)
            continue;
        bool flagsOk = false;
        bool metricOk = false;
        const quint32 flags = columns[3].toUInt(&flagsOk, 16);
        const quint64 metric = columns[6].toULongLong(&metricOk, 10);
        const bool isDefault = columns[1] == u"00000000" && columns[7] == u"00000000";
        // With eth0 at metric 100 and then wlan0 at 600, eth0 stays because 600 >= 100; in the
        // other order wlan0 is taken first and then replaced. Equal metrics keep the earlier line.
        if (!flagsOk || !metricOk || !isDefault || (flags & routeUp) == 0 || metric >= bestMetric)
            continue;
        best = columns[0];
        bestMetric = metric;
    }
    return best;
}

std::optional<LinuxNetwork::InterfaceFacts> LinuxNetwork::chooseInterface(
    const QList<InterfaceFacts> &interfaces, const std::optional<QString> &defaultRoute)
{
    // Wireless wins even when the default route uses the cable: with both wlan0 and eth0 usable
    // and the route on eth0, the result is wlan0.
    const auto wireless = std::find_if(interfaces.begin(), interfaces.end(),
        [](const InterfaceFacts &facts) { return facts.wireless && usable(facts); });
    if (wireless != interfaces.end())
        return *wireless;
    const auto routed = std::find_if(interfaces.begin(), interfaces.end(),
        [&](const InterfaceFacts &facts) { return defaultRoute && facts.name == *defaultRoute && usable(facts); });
    if (routed != interfaces.end())
        return *routed;
    return std::nullopt;
}

std::optional<QString> LinuxNetworkInfo::wifiIPv4Address() const
{
    const auto chosen = _currentInterface();
    return chosen ? std::optional(chosen->ipv4) : std::nullopt;
}

std::optional<QString> LinuxNetworkInfo::wifiSubnetMask() const
{
    const auto chosen = _currentInterface();
    // The same rule picks the interface for the address, so the two answers match as long as the
    // network does not change between the calls.
    return chosen ? std::optional(chosen->netmask) : std::nullopt;
}

std::optional<LinuxNetwork::InterfaceFacts> LinuxNetworkInfo::_currentInterface() const
{
    QList<LinuxNetwork::InterfaceFacts> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        interfaces.append(factsOf(interface));
    QFile routes(QStringLiteral("/proc/net/route"));
    // An unreadable table counts as empty text, which has no default route, so just a wireless
    // interface can be chosen then.
    const QString routeTable
        = routes.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(routes.readAll()) : QString();
    return LinuxNetwork::chooseInterface(interfaces, LinuxNetwork::defaultRouteInterface(routeTable));
}

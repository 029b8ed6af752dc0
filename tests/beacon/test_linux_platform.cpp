/*
 * Checks how the Linux platform code finds the network interface to use and the machine's model.
 * Most cases use made-up input: route-table text for defaultRouteInterface, lists of facts for
 * chooseInterface, and a temporary directory of DMI files. The interface name found by the first
 * function is the kind of value the second takes as its fallback when no wireless interface is
 * usable. The last two tests ask the real machine instead, so their results depend on where they
 * run.
 */
#include "platform/linux/linux_device_information.h"
#include "platform/linux/linux_network_info.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using LinuxNetwork::InterfaceFacts;

using OptionalText = std::optional<QString>;
// An empty optional in a column means that no interface or no model is expected.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Laid out like /proc/net/route: columns separated by tabs, some padded with spaces.
const QString routeHeader
    = u"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT    \n"_s;

QString routeLine(
    const QString &interface, const QString &destination, const QString &flags, int metric, const QString &mask)
{
    // Passing all strings to one arg() call fills the markers in a single pass, so text already
    // inserted is not searched for markers again. That overload takes strings only, hence the
    // conversion of the metric.
    return u"%1\t%2\t0102A8C0\t%3\t0\t0\t%4\t%5\t0\t0\t0                                    \n"_s.arg(
        interface, destination, flags, QString::number(metric), mask);
}

// An empty address also empties the netmask, which describes an interface that has no IPv4 setup.
InterfaceFacts facts(const QString &name, bool wireless, bool up, const QString &ipv4 = u"192.168.1.37"_s)
{
    return { .name = name,
        .wireless = wireless,
        .up = up,
        .ipv4 = ipv4,
        .netmask = ipv4.isEmpty() ? QString() : u"255.255.255.0"_s };
}

} // namespace

class LinuxPlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheDefaultRouteInterface_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<OptionalText>("interface");

        QTest::newRow("one default route")
            << routeHeader + routeLine(u"eth0"_s, u"00000000"_s, u"0003"_s, 100, u"00000000"_s)
                + routeLine(u"eth0"_s, u"0001A8C0"_s, u"0001"_s, 100, u"00FFFFFF"_s)
            << OptionalText(u"eth0"_s);
        // The worse route stands first, so taking the first match would fail: 100 must beat 600.
        QTest::newRow("lowest metric wins")
            << routeHeader + routeLine(u"wlan0"_s, u"00000000"_s, u"0003"_s, 600, u"00000000"_s)
                + routeLine(u"enp3s0"_s, u"00000000"_s, u"0003"_s, 100, u"00000000"_s)
            << OptionalText(u"enp3s0"_s);
        // Flag bit 1 means the route is up. 0002 lacks it and 0003 has it, so eth1 loses despite
        // its lower metric of 0.
        QTest::newRow("routes that are down are skipped")
            << routeHeader + routeLine(u"eth1"_s, u"00000000"_s, u"0002"_s, 0, u"00000000"_s)
                + routeLine(u"eth0"_s, u"00000000"_s, u"0003"_s, 50, u"00000000"_s)
            << OptionalText(u"eth0"_s);
        QTest::newRow("only network routes")
            << routeHeader + routeLine(u"eth0"_s, u"0001A8C0"_s, u"0001"_s, 0, u"00FFFFFF"_s) << OptionalText();
        QTest::newRow("zero destination with a mask is no default route")
            << routeHeader + routeLine(u"eth0"_s, u"00000000"_s, u"0001"_s, 0, u"000000FF"_s) << OptionalText();
        QTest::newRow("header only") << routeHeader << OptionalText();
        QTest::newRow("empty") << QString() << OptionalText();
        // The first line stops after two columns. The second reaches the mask, with destination
        // and mask both zero, but its flags are not a number.
        QTest::newRow("short and garbled lines")
            << routeHeader + u"eth0\t00000000\n"_s + u"eth0\t00000000\t0\tzz\t0\t0\t0\t00000000\n"_s << OptionalText();
    }

    void findsTheDefaultRouteInterface()
    {
        QFETCH(QString, table);
        QFETCH(OptionalText, interface);
        QCOMPARE(LinuxNetwork::defaultRouteInterface(table), interface);
    }

    void prefersWirelessThenTheDefaultRoute_data()
    {
        QTest::addColumn<QList<InterfaceFacts>>("interfaces");
        QTest::addColumn<OptionalText>("defaultRoute");
        QTest::addColumn<OptionalText>("chosen");

        const InterfaceFacts cable = facts(u"eth0"_s, false, true, u"10.0.0.5"_s);
        const InterfaceFacts wifi = facts(u"wlan0"_s, true, true);
        QTest::newRow("wireless beats the default route")
            << QList { cable, wifi } << OptionalText(u"eth0"_s) << OptionalText(u"wlan0"_s);
        // Loopback is up, has an address and stands first, yet is passed over because its name is
        // not that of the default route.
        QTest::newRow("no wireless: the default route's interface")
            << QList { facts(u"lo"_s, false, true, u"127.0.0.1"_s), cable } << OptionalText(u"eth0"_s)
            << OptionalText(u"eth0"_s);
        QTest::newRow("wireless down: the default route's interface")
            << QList { facts(u"wlan0"_s, true, false), cable } << OptionalText(u"eth0"_s) << OptionalText(u"eth0"_s);
        // The search goes on past an unusable wireless interface to the next one, and needs no
        // default route for that.
        QTest::newRow("wireless without IPv4 is skipped")
            << QList { facts(u"wlan0"_s, true, true, QString()), facts(u"wlan1"_s, true, true) } << OptionalText()
            << OptionalText(u"wlan1"_s);
        QTest::newRow("default route interface down")
            << QList { facts(u"eth0"_s, false, false) } << OptionalText(u"eth0"_s) << OptionalText();
        // Being up with an address is not enough for a wired interface; the default route must
        // name it.
        QTest::newRow("nothing") << QList { cable } << OptionalText() << OptionalText();
    }

    void prefersWirelessThenTheDefaultRoute()
    {
        QFETCH(QList<InterfaceFacts>, interfaces);
        QFETCH(OptionalText, defaultRoute);
        QFETCH(OptionalText, chosen);
        const auto picked = LinuxNetwork::chooseInterface(interfaces, defaultRoute);
        // Nothing may have been picked, so the name is read only when there is one.
        QCOMPARE(picked ? OptionalText(picked->name) : OptionalText(), chosen);
    }

    void readsTheModelFromTheFirstFilledDmiEntry_data()
    {
        QTest::addColumn<QStringList>("files"); // name=content pairs
        QTest::addColumn<OptionalText>("model");

        QTest::newRow("product name") << QStringList { u"product_name=ThinkPad X1\n"_s, u"board_name=20XW\n"_s }
                                      << OptionalText(u"ThinkPad X1"_s);
        // A lone space counts as blank, and the family is preferred to the board name, which is
        // filled as well.
        QTest::newRow("blank product name falls back to the family") << QStringList { u"product_name= \n"_s,
            u"product_family=ThinkPad\n"_s, u"board_name=20XW\n"_s } << OptionalText(u"ThinkPad"_s);
        QTest::newRow("board name last") << QStringList { u"board_name=B450 AORUS\n"_s }
                                         << OptionalText(u"B450 AORUS"_s);
        QTest::newRow("no DMI") << QStringList {} << OptionalText();
    }

    void readsTheModelFromTheFirstFilledDmiEntry()
    {
        QFETCH(QStringList, files);
        QFETCH(OptionalText, model);
        QTemporaryDir dmi;
        QVERIFY(dmi.isValid());
        for (const QString &file : files) {
            // Splits at the first equals sign: the left part names the file and the rest, line
            // break included, becomes its content.
            const qsizetype split = file.indexOf(u'=');
            // Goes out of scope at the end of each round, which closes the file and writes it out
            // before the model is read.
            QFile entry(dmi.filePath(file.left(split)));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(file.mid(split + 1).toUtf8());
        }
        QCOMPARE(LinuxDeviceInformation(dmi.path()).modelIdentifier(), model);
    }

    void hostNameIsTheMachines() { QCOMPARE(LinuxDeviceInformation().localHostName(), QSysInfo::machineHostName()); }

    void loopbackOnlyMachineHasNoWifi()
    {
        // Tests run in a namespace that has loopback alone: no wireless interface and no default route.
        LinuxNetworkInfo network;
        QCOMPARE(network.wifiIPv4Address(), std::nullopt);
        QCOMPARE(network.wifiSubnetMask(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LinuxPlatformTest)
#include "test_linux_platform.moc"

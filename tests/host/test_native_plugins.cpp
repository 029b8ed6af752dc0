/*
 * Checks which keys the generated registration asks for, in what order, and which service lands in
 * each key's registrar. RegisterGeneratedPlugins() gets a recording registry that hands out a
 * separate ServiceRegistry per key, so a service can be traced to the key it was registered under.
 * The data-driven case pairs each key with a check for one interface and runs the whole
 * registration afresh for each row.
 */
#include "native_plugins.h"

#include "platform/device_information.h"
#include "platform/dns_sd_browser.h"
#include "platform/file_dialogs.h"
#include "platform/network_info.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QTest>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Hands every plug-in a registrar of its own and remembers the keys in the order asked.
class RecordingPluginRegistry final : public PluginRegistry {
public:
    // A key asked for twice gets the same registrar back but is listed twice in `keys`, so a
    // double registration shows in the order test. The returned reference stays valid as the map
    // grows, since the registrar lives on the heap.
    ServiceRegistry &registrarForPlugin(const QString &key) override
    {
        keys.append(key);
        // For a new key operator[] inserts a null pointer, which the next lines fill.
        auto &registrar = registrars[key];
        if (!registrar)
            registrar = std::make_unique<ServiceRegistry>();
        return *registrar;
    }

    QStringList keys;
    std::map<QString, std::unique_ptr<ServiceRegistry>> registrars;
};

using RegisteredCheck = std::function<bool(const ServiceRegistry &)>;

// Turns an interface type into a value, so that a type can be a column of the test data.
template<typename Interface> RegisteredCheck registers()
{
    return [](const ServiceRegistry &registry) { return registry.isRegistered<Interface>(); };
}

} // namespace

class NativePluginsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pluginsAreRegisteredInOrderEachUnderItsOwnKey()
    {
        RecordingPluginRegistry registry;
        RegisterGeneratedPlugins(registry);
        // The whole list is compared: a missing, extra or swapped key fails.
        QCOMPARE(registry.keys,
            QStringList({
                u"LinuxDeviceInformation"_s,
                u"QtFilePicker"_s,
                u"QtFileSelector"_s,
                u"AvahiBrowser"_s,
                u"LinuxNetworkInfo"_s,
                u"StandardPathProvider"_s,
                u"SettingsPreferenceStore"_s,
            }));
    }

    void eachKeyRegistersItsOwnService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<RegisteredCheck>("registered");
        QTest::newRow("device information") << u"LinuxDeviceInformation"_s << registers<DeviceInformation>();
        QTest::newRow("file picker") << u"QtFilePicker"_s << registers<FilePicker>();
        QTest::newRow("save dialog") << u"QtFileSelector"_s << registers<FileSelector>();
        QTest::newRow("DNS-SD browser") << u"AvahiBrowser"_s << registers<DnsSdBrowser>();
        QTest::newRow("network information") << u"LinuxNetworkInfo"_s << registers<NetworkInfo>();
        QTest::newRow("directories") << u"StandardPathProvider"_s << registers<PathProvider>();
        QTest::newRow("preferences") << u"SettingsPreferenceStore"_s << registers<PreferenceStore>();
    }

    void eachKeyRegistersItsOwnService()
    {
        QFETCH(QString, key);
        QFETCH(RegisteredCheck, registered);
        RecordingPluginRegistry registry;
        RegisterGeneratedPlugins(registry);
        // Comes first because at() throws for a key that isn't in the map.
        QVERIFY(registry.registrars.contains(key));
        QVERIFY(registered(*registry.registrars.at(key)));
    }
};

QTEST_MAIN(NativePluginsTest)
#include "test_native_plugins.moc"

/*
 * Binds the platform interfaces to the Linux and Qt classes that implement them on this host. Both
 * start-up paths, the command line and the main window, call it before they use any service from
 * the registry.
 */
#include "native_plugins.h"

#include "di/plugin_registrant.h"
#include "platform/linux/avahi_browser.h"
#include "platform/linux/linux_device_information.h"
#include "platform/linux/linux_network_info.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/settings_preference_store.h"
#include "platform/qt/standard_path_provider.h"

using namespace Qt::StringLiterals;

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    const QList<PlatformPlugin> plugins {
        platformPlugin<DeviceInformation, LinuxDeviceInformation>(u"LinuxDeviceInformation"_s),
        platformPlugin<FilePicker, QtFilePicker>(u"QtFilePicker"_s),
        platformPlugin<FileSelector, QtFileSelector>(u"QtFileSelector"_s),
        platformPlugin<DnsSdBrowser, AvahiBrowser>(u"AvahiBrowser"_s),
        platformPlugin<NetworkInfo, LinuxNetworkInfo>(u"LinuxNetworkInfo"_s),
        platformPlugin<PathProvider, StandardPathProvider>(u"StandardPathProvider"_s),
        platformPlugin<PreferenceStore, SettingsPreferenceStore>(u"SettingsPreferenceStore"_s),
    };
    // The registry is asked once per row, by name; a ServicePluginRegistry ignores the name and
    // returns the same ServiceRegistry for all of them.
    for (const PlatformPlugin &plugin : plugins)
        plugin.registerWith(registry.registrarForPlugin(plugin.name));
}

/*
 * Binds the platform interfaces to their Qt and Linux implementations in the service registry. The
 * table in appPlugins() pairs each interface with a class, and registerPlugins() runs the entries
 * in list order, turning an exception into a console line. Only registration is guarded: a
 * constructor that throws does so later, at the first lookup of its interface.
 */
#include "di/plugin_registrant.h"

#include "common/console.h"
#include "platform/linux/portal_color_scheme.h"
#include "platform/qt/qt_desktop_services.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/settings_preference_store.h"
#include "platform/qt/standard_path_provider.h"
#include "platform/qt/tray_notifier.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

void reportFailedPlugin(const QString &name, const QString &error)
{
    // With the name TrayNotifier and no readable exception, the line begins "`TrayNotifier` threw
    // an error: unknown error."
    Console::writeLine(u'`' + name + "` threw an error: "_L1 + error
        + ". The app may not work as expected until you remove this plug-in from the project."_L1);
}

} // namespace

void registerPlugins(ServiceRegistry &registry, const QList<PlatformPlugin> &plugins)
{
    for (const PlatformPlugin &plugin : plugins) {
        try {
            // If this throws before the entry is made, the interface stays unregistered and a
            // later get() for it throws TavrinError.
            plugin.registerWith(registry);
        } catch (const std::exception &error) {
            reportFailedPlugin(plugin.name, QString::fromUtf8(error.what()));
        } catch (...) {
            reportFailedPlugin(plugin.name, u"unknown error"_s);
        }
    }
}

QList<PlatformPlugin> appPlugins()
{
    return {
        platformPlugin<FilePicker, QtFilePicker>(u"QtFilePicker"_s),
        platformPlugin<FileSelector, QtFileSelector>(u"QtFileSelector"_s),
        platformPlugin<PathProvider, StandardPathProvider>(u"StandardPathProvider"_s),
        platformPlugin<PreferenceStore, SettingsPreferenceStore>(u"SettingsPreferenceStore"_s),
        platformPlugin<Clipboard, QtClipboard>(u"QtClipboard"_s),
        platformPlugin<FileOpener, QtFileOpener>(u"QtFileOpener"_s),
        platformPlugin<ColorSchemeSource, PortalColorScheme>(u"PortalColorScheme"_s),
        platformPlugin<Notifier, TrayNotifier>(u"TrayNotifier"_s),
    };
}

void registerAppPlugins(ServiceRegistry &registry)
{
    registerPlugins(registry, appPlugins());
}

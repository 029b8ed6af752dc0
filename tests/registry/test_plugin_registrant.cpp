/*
 * Checks how plug-ins fill a service registry: that the application's own set makes each service
 * requested here available, and that a plug-in which throws is reported while its neighbours still
 * register. Console output goes to a list through a test sink, so a clean registration is one that
 * leaves the list empty. The registry and the list are members shared by the tests, and cleanup()
 * empties both.
 */
#include "common/console.h"
#include "di/plugin_registrant.h"
#include "platform/desktop_services.h"
#include "platform/file_dialogs.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QStandardPaths>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct FirstService { };
struct SecondService { };

// Builds a plug-in whose registration step does nothing but run raise. The callable is moved into
// the lambda, so the plug-in owns it, and the registry passed in is left untouched.
PlatformPlugin throwingPlugin(const QString &name, std::function<void()> raise)
{
    return { name, [raise = std::move(raise)](ServiceRegistry &) { raise(); } };
}

} // namespace

class PluginRegistrantTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard locations away from the user's own, so services created here do
    // not use the real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        Console::setSinkForTesting([this](const QString &line) { _consoleLines.append(line); });
    }
    void cleanup()
    {
        // The sink captures this, so it is removed first, before the list and the registry are
        // emptied.
        Console::setSinkForTesting({});
        _consoleLines.clear();
        _registry.clear();
    }

    void everyAppServiceIsReachableAfterRegistration()
    {
        registerAppPlugins(_registry);
        QVERIFY(_consoleLines.isEmpty());
        // Registering must only store how to make the service; the instance appears at the first
        // get().
        QVERIFY(!_registry.hasInstance<PathProvider>());
        QVERIFY(_registry.get<PathProvider>().temporaryDirectory());
        // The results are dropped on purpose: get() throws for an unregistered type, and that
        // alone fails the test.
        _registry.get<FilePicker>();
        _registry.get<FileSelector>();
        _registry.get<PreferenceStore>();
        _registry.get<Clipboard>();
        _registry.get<FileOpener>();
    }

    void aFailingPluginIsReportedAndTheOthersStillRegister_data()
    {
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("expectedLine");
        const QString ending = u". The app may not work as expected until you remove this plug-in from the project."_s;
        // The lambdas are wrapped explicitly because a data row must hold exactly the type its
        // column declares.
        QTest::newRow("standard exception") << std::function<void()>([] { throw std::runtime_error("no display"); })
                                            << "`BrokenPlugin` threw an error: no display"_L1 + ending;
        QTest::newRow("our own error") << std::function<void()>([] { throw TavrinError(u"no bus"_s); })
                                       << "`BrokenPlugin` threw an error: no bus"_L1 + ending;
        // An int carries no message, so the line falls back to "unknown error".
        QTest::newRow("anything else") << std::function<void()>([] { throw 42; })
                                       << "`BrokenPlugin` threw an error: unknown error"_L1 + ending;
    }

    void aFailingPluginIsReportedAndTheOthersStillRegister()
    {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, expectedLine);
        // The failing plug-in stands between two good ones, which shows that registrations before
        // it are kept and those after it still run.
        registerPlugins(_registry,
            {
                platformPlugin<FirstService, FirstService>(u"First"_s),
                throwingPlugin(u"BrokenPlugin"_s, raise),
                platformPlugin<SecondService, SecondService>(u"Second"_s),
            });
        // Comparing the whole list also shows that the good plug-ins print nothing.
        QCOMPARE(_consoleLines, QStringList { expectedLine });
        QVERIFY(_registry.isRegistered<FirstService>());
        QVERIFY(_registry.isRegistered<SecondService>());
    }

private:
    ServiceRegistry _registry;
    QStringList _consoleLines;
};

QTEST_MAIN(PluginRegistrantTest)
#include "test_plugin_registrant.moc"

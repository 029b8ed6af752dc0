/*
 * Checks the main window on a running QApplication: its title and size, the services that are
 * ready when the start callback runs, and the exit status once it is closed. All cases share one
 * ServiceRegistry, which fills while a MainWindow is constructed and is emptied after each case,
 * so the next window starts with an empty one. initTestCase() has to come first, because it moves
 * the settings to a temporary directory and reads the title the window is compared with.
 */
#include "app_delegate.h"
#include "main_window.h"

#include "platform/desktop_services.h"
#include "platform/device_information.h"
#include "platform/file_dialogs.h"
#include "platform/network_info.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

struct WindowResource {
    QString title;
};

// What main_window.ui asks for, read from the file itself rather than from the code under test.
WindowResource readWindowResource()
{
    // With TAVRIN_SOURCE_DIR unset the prefix is empty and the path starts at /host; a file that
    // can't be opened gives an empty title, which initTestCase() turns into a failure.
    QFile file(qEnvironmentVariable("TAVRIN_SOURCE_DIR") + "/host/main_window.ui"_L1);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    WindowResource resource;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == "property"_L1 && xml.attributes().value("name"_L1) == "windowTitle"_L1) {
            // The text sits in a child element of the property, so the reader steps into that
            // first; readElementText() on the property itself would stop with an error at the
            // child.
            xml.readNextStartElement();
            resource.title = xml.readElementText();
        }
    }
    return resource;
}

const MainWindow::Entry startNothing = [](QQuickWidget &) {};

} // namespace

class HostWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The window remembers its geometry in the preferences when it closes: in a file of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settings.path());
        _resource = readWindowResource();
        // A failure here makes Qt Test skip all the cases, so none compares a window with an empty
        // title.
        QVERIFY(!_resource.title.isEmpty());
    }

    // Runs after a case has returned and its local window is destroyed, so no window outlives the
    // services it was given.
    void cleanup() { _services.clear(); }

    void theWindowFitsTheScreenWhateverSizeTheSceneAsksFor()
    {
        QTemporaryDir directory;
        const QString scene = directory.filePath(u"scene.qml"_s);
        QFile file(scene);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "import QtQuick\nRectangle { width: 1234; height: 321; implicitWidth: 1234; implicitHeight: 321 }\n");
        // Closing flushes the text to disk before the view loads the scene by its URL.
        file.close();

        MainWindow window(_services, [&scene](QQuickWidget &view) { view.setSource(QUrl::fromLocalFile(scene)); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), _resource.title);
        // The expected size comes from the screen's available area alone, so the scene's 1234 x
        // 321 must leave no trace in it.
        QCOMPARE(window.size(), WindowPlacement::firstSize(window.screen()->availableGeometry().size()));
        QCOMPARE(window.minimumSize(), WindowPlacement::minimumSize);
        QVERIFY(window.view().rootObject());
        // The root item has to follow the view's size, not the other way round.
        QCOMPARE(window.view().rootObject()->size().toSize(), window.view().size());
    }

    void theAppStartsAfterEveryPlatformServiceIsRegistered()
    {
        bool registeredAtStart = false;
        MainWindow window(_services, [this, &registeredAtStart](QQuickWidget &) {
            registeredAtStart = _services.isRegistered<DeviceInformation>() && _services.isRegistered<NetworkInfo>()
                && _services.isRegistered<FilePicker>() && _services.isRegistered<FileSelector>()
                && _services.isRegistered<PathProvider>() && _services.isRegistered<PreferenceStore>()
                && _services.isRegistered<Clipboard>() && _services.isRegistered<FileOpener>();
        });
        // Checked straight after construction, with no event loop turn, so the callback must have
        // run inside the constructor; had it not run, the flag would still be false.
        QVERIFY(registeredAtStart);
        QVERIFY(_services.get<PathProvider>().temporaryDirectory());
        QVERIFY(!_services.get<PreferenceStore>().value(u"no such key"_s));
        QVERIFY(!_services.get<DeviceInformation>().localHostName().isEmpty());
        // From here on the calls only have to return: a machine may have no Wi-Fi address, so the
        // result isn't compared.
        _services.get<NetworkInfo>().wifiIPv4Address();
        _services.get<FilePicker>();
        _services.get<FileSelector>();
        _services.get<Clipboard>();
        _services.get<FileOpener>();
    }

    // Runs the application's event loop as main() does; keep it last, since it ends with the application quitting.
    void closingTheOnlyWindowEndsTheEventLoopWithStatusZero()
    {
        AppDelegate::configure(*qApp);
        MainWindow window(_services, startNothing);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A zero timer fires only when an event loop runs, so the close arrives inside exec() and
        // not before it.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If closing doesn't end the loop, status 1 after 10 seconds fails the comparison instead
        // of hanging the test.
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(watchdog.isActive());
    }

private:
    QTemporaryDir _settings;
    ServiceRegistry _services;
    WindowResource _resource;
};

QTEST_MAIN(HostWindowTest)
#include "test_host_window.moc"

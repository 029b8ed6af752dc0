/*
 * Checks that showing a file in its folder asks the file manager over D-Bus when one is on the
 * bus, and otherwise opens the folder through QDesktopServices. A fake on a private session bus
 * records the first route and a URL handler records the second. The tests share the bus, the
 * folder and the recorder, so the first withdraws its service for the second to find none.
 */
#include "platform/linux/file_manager.h"
#include "platform/qt/qt_desktop_services.h"
#include "support/private_session_bus.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The freedesktop file-manager interface as Nautilus or Dolphin serves it, recording what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// Takes the file URLs that QDesktopServices would hand to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class FileManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!_bus.address().isEmpty());
        QVERIFY(_folder.isValid());
        // Takes over file URLs for the whole process, so no real application starts. The slot is
        // looked up by the name "open", so renaming it breaks this line without a compile error.
        QDesktopServices::setUrlHandler(u"file"_s, &_opened, "open");
        // The space and parentheses put a name that needs care in a URL through the comparison
        // below.
        _file = _folder.filePath(u"report (1).pdf"_s);
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"file"_s); }

    void theFileManagerShowsTheFileSelected()
    {
        QDBusConnection desktop = QDBusConnection::connectToBus(_bus.address(), u"desktop"_s);
        FakeFileManager manager;
        // The object goes up before the service name, so whoever finds the name also finds the
        // object.
        QVERIFY(desktop.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(u"org.freedesktop.FileManager1"_s));

        QtFileOpener().showInFolder(_file);
        // The fake receives the call on this thread, so the wait has to run the event loop.
        QTRY_COMPARE(manager.shown, QStringList { QUrl::fromLocalFile(_file).toString() });
        // The folder must not open as well when the file manager took the request.
        QVERIFY(_opened.urls.isEmpty());

        QVERIFY(desktop.unregisterService(u"org.freedesktop.FileManager1"_s));
        desktop.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    }

    void withoutAFileManagerTheFolderOpens()
    {
        _opened.urls.clear();
        QtFileOpener().showInFolder(_file);
        // The URL is that of the folder, not of the file, and it must have been handed over by the
        // time showInFolder() returns.
        QCOMPARE(_opened.urls, QList<QUrl> { QUrl::fromLocalFile(_folder.path()) });
    }

    void aBusThatIsNotThereAsksNoOne()
    {
        // connectToBus() gives back an unconnected connection for an address it cannot reach, and
        // the function must then answer false.
        QVERIFY(!showInFileManager(_file, QDBusConnection::connectToBus(u"unix:path=/nonexistent"_s, u"none"_s)));
    }

private:
    PrivateSessionBus _bus;
    QTemporaryDir _folder;
    OpenedUrls _opened;
    QString _file;
};

QTEST_MAIN(FileManagerTest)
#include "test_file_manager.moc"

#include "platform/linux/avahi_browser.h"
#include "support/async_wait.h"

#include <QTest>

// A program of its own: libdbus reads the system bus address once per process, so the bus cannot be taken away
// and given back within one test program.
class AvahiWithoutDaemonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The client library then finds no daemon, as on a machine without one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    }

    void startBrowsingFails()
    {
        AvahiBrowser browser;
        QVERIFY(futureFailed(browser.startBrowsing(QStringLiteral("_p2ptransfer._tcp."))));
        browser.stopBrowsing();
    }
};

QTEST_MAIN(AvahiWithoutDaemonTest)
#include "test_avahi_without_daemon.moc"

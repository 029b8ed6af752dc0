/*
 * Publishes DNS-SD services with a command-line tool and checks the records that the discovery
 * controller makes of them through AvahiBrowser. The controller has to be browsing first; then a
 * service without TXT data is published, followed by one with a name and a room. Both come from
 * the same host, so the second record replaces the first. The test needs a running daemon, which
 * the environment variables report.
 */
#include "platform/linux/avahi_browser.h"
#include "support/async_wait.h"
#include "support/discovery_test_kit.h"

#include <QHostInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace DiscoveryTestKit;

namespace {

// Publishes one "_p2ptransfer._tcp" service through the namespace's avahi-daemon for as long as it lives.
class PublishedService {
public:
    // Starts the tool and returns at once, so a test has to wait until the service shows up. The
    // TXT entries follow the port as separate "key=value" arguments, and the tool's output goes to
    // the test's own.
    PublishedService(const QString &name, int port, const QStringList &txt)
    {
        _publisher.setProcessChannelMode(QProcess::ForwardedChannels);
        _publisher.start(QStringLiteral("avahi-publish-service"),
            QStringList { name, QStringLiteral("_p2ptransfer._tcp"), QString::number(port) } + txt);
    }
    // The tool runs until it is stopped. Waiting for its end keeps the QProcess from being
    // destroyed while its program still runs.
    ~PublishedService()
    {
        _publisher.kill();
        _publisher.waitForFinished();
    }

private:
    QProcess _publisher;
};

// Looks a record up by port, since both services share one host and the port tells them apart.
// Returns a copy, so it stays valid when the list changes.
std::optional<DeviceInfo> recordWithPort(const QList<DeviceInfo> &devices, qint64 port)
{
    const auto found = std::find_if(
        devices.begin(), devices.end(), [port](const DeviceInfo &device) { return device.tcpPort() == port; });
    return found == devices.end() ? std::nullopt : std::optional(*found);
}

} // namespace

// DNS-SD against the real avahi-daemon that isolated.sh starts in the test's network namespace.
class AvahiBrowserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolvedServicesShowUpInDevices()
    {
        // Without a daemon the test is skipped, unless TAVRIN_REQUIRE_AVAHI is 1: then it fails,
        // so a run that counts on the daemon cannot pass by skipping.
        if (qEnvironmentVariable("TAVRIN_AVAHI") != u"running") {
            if (qEnvironmentVariable("TAVRIN_REQUIRE_AVAHI") == u"1")
                QFAIL("avahi-daemon is not running in the test namespace");
            QSKIP("avahi-daemon is not running here (TAVRIN_AVAHI != running); run through scripts/isolated.sh");
        }
        ControllerRig<AvahiBrowser> rig;
        const QFuture<void> started = rig.controller.start(QStringLiteral("my-room"), 40000);
        QVERIFY(waitForFuture(started));
        QVERIFY(!futureFailed(started));
        // avahi-daemon announces this machine under its host name in the .local domain.
        const QString host = QHostInfo::localHostName() + QStringLiteral(".local");

        {
            // The block ends this publisher before the next one starts. The record is still
            // expected in the list afterwards, where it is read again.
            PublishedService plain(QStringLiteral("tavrin plain"), 50123, {});
            QTRY_VERIFY_WITH_TIMEOUT(recordWithPort(rig.controller.devices(), 50123), 10000);
        }
        const DeviceInfo plain = *recordWithPort(rig.controller.devices(), 50123);
        // Without TXT entries the room is "unknown" and the name falls back to "test-host". The
        // address field holds the host name, not a numeric address.
        QCOMPARE(plain,
            DeviceInfo({ .roomCode = QStringLiteral("unknown"),
                .ip = host,
                .name = QStringLiteral("test-host"),
                .tcpPort = 50123,
                .lastSeen = rig.clock.now(),
                .deviceType = QStringLiteral("ПК") }));

        PublishedService named(QStringLiteral("tavrin named"), 50124,
            { QStringLiteral("name=Мой ноутбук"), QStringLiteral("room=room-42") });
        // Waits for the new port rather than for the size of the list, which is already 1 from the
        // first service.
        QTRY_VERIFY_WITH_TIMEOUT(recordWithPort(rig.controller.devices(), 50124), 10000);
        // Same host, so the newer record took the older one's place.
        QCOMPARE(rig.controller.devices().size(), 1);
        QCOMPARE(rig.controller.devices().first(),
            DeviceInfo({ .roomCode = QStringLiteral("room-42"),
                .ip = host,
                .name = QStringLiteral("Мой ноутбук"),
                .tcpPort = 50124,
                .lastSeen = rig.clock.now(),
                .deviceType = QStringLiteral("ПК") }));
    }
};

QTEST_MAIN(AvahiBrowserTest)
#include "test_avahi_browser.moc"

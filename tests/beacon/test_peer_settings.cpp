/*
 * Checks that a user's choices about peers reach the beacons and outlast the program. A chosen
 * name is set in PeerSettings, NamedDeviceInformation consults it along with the platform's model,
 * and DiscoveryServiceUdp sends the result, which the first test reads from a loopback socket. The
 * second test writes through one pair of store and settings objects and reads through another,
 * with the settings file as the only link between them.
 */
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/application/named_device_information.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "platform/qt/settings_preference_store.h"
#include "support/async_wait.h"
#include "support/beacon_test_kit.h"
#include "support/settings_test_file.h"
#include "support/transfer_platform_fakes.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;
using namespace BeaconTestKit;

namespace {

constexpr int beaconWaitMs = 3000;

} // namespace

class PeerSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test function and data row. Removing the
    // file beforehand as well keeps leftovers of an aborted run from changing the defaults
    // expected below.
    void init() { SettingsTestFile::remove(); }
    void cleanup() { SettingsTestFile::remove(); }

    void beaconsCarryTheChosenNameElseTheModel_data()
    {
        QTest::addColumn<QString>("chosenName");
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<QByteArray>("beacon");
        // The name is pasted in unescaped, so a row must supply it as it appears inside JSON. Room
        // and port repeat the values given to start() in the test.
        const auto beacon = [](const char *name) {
            return "{\"room\":\"host-a\",\"port\":54321,\"name\":\""_ba + name + "\",\"type\":\"ПК\"}"_ba;
        };
        QTest::newRow("no name: the model") << QString() << std::optional(u"Desk-9"_s) << beacon("Desk-9");
        QTest::newRow("no name, no model: the fallback as ever")
            << QString() << std::optional<QString>() << beacon("Неизвестное устройство");
        QTest::newRow("a blank name is no name") << u"   "_s << std::optional(u"Desk-9"_s) << beacon("Desk-9");
        // The outer spaces go, the inner one stays, and the quotes arrive escaped.
        QTest::newRow("the chosen name, trimmed")
            << u" Anna's \"laptop\" "_s << std::optional<QString>() << beacon("Anna's \\\"laptop\\\"");
    }

    void beaconsCarryTheChosenNameElseTheModel()
    {
        QFETCH(QString, chosenName);
        QFETCH(std::optional<QString>, model);
        QFETCH(QByteArray, beacon);
        FakePreferenceStore store;
        PeerSettings settings(store);
        settings.setDeviceName(chosenName);
        StaticNetworkInfo network(u"127.0.0.1"_s, u"255.0.0.0"_s);
        StaticDeviceInformation platform(model);
        NamedDeviceInformation device(platform, settings);
        const quint16 port = freeUdpPort();
        const auto listener = sharedListener(port);
        DiscoveryServiceUdp service(network, device, systemClock(), { .listen = port, .destination = port });

        const QFuture<void> started = service.start(u"host-a"_s, 54321);
        QVERIFY(waitForFuture(started) && !futureFailed(started));
        QTRY_VERIFY_WITH_TIMEOUT(listener->hasPendingDatagrams(), beaconWaitMs);
        QCOMPARE(listener->receiveDatagram().data(), beacon);
    }

    // What a later run finds, through the settings file the app keeps.
    void choicesOutliveTheRun()
    {
        {
            // Both objects die at the end of this block, so what is read after it has come through
            // the file.
            SettingsPreferenceStore store;
            PeerSettings settings(store);
            // With no file present the three switches are on and no name is set.
            QVERIFY(settings.askBeforeConnecting() && settings.notifyArrivals() && settings.showUnreadCount());
            QCOMPARE(settings.deviceName(), std::nullopt);
            settings.setDeviceName(u"Anna"_s);
            settings.setAskBeforeConnecting(false);
            settings.setNotifyArrivals(false);
            // The comma and quotes must survive being stored in a list of strings without
            // splitting or altering the entry.
            settings.alwaysAccept({ .name = u"Desk, \"big\""_s, .host = u"host-a"_s });
            settings.alwaysAccept({ .name = u"Phone"_s, .host = u"host-b"_s });
            // Accepting the same peer again adds nothing: two entries are expected afterwards, not
            // three.
            settings.alwaysAccept({ .name = u"Phone"_s, .host = u"host-b"_s });
        }
        SettingsPreferenceStore store;
        PeerSettings settings(store);
        QCOMPARE(settings.deviceName(), std::optional(u"Anna"_s));
        QVERIFY(!settings.askBeforeConnecting());
        QVERIFY(!settings.notifyArrivals());
        // Never set above, so the default still holds beside the stored values.
        QVERIFY(settings.showUnreadCount());
        const QList<KnownPeer> both { { .name = u"Desk, \"big\""_s, .host = u"host-a"_s },
            { .name = u"Phone"_s, .host = u"host-b"_s } };
        QCOMPARE(settings.alwaysAccepted(), both);
        // Name and host together tell a peer apart: the same name on another host is another peer.
        QVERIFY(!settings.isAlwaysAccepted({ .name = u"Phone"_s, .host = u"host-c"_s }));

        settings.forget(both.at(0));
        // A new object on the same store already lacks the peer, so forget() writes at once and
        // does not wait for destruction.
        QCOMPARE(PeerSettings(store).alwaysAccepted(), both.mid(1));
        settings.forget(both.at(1));
        // Reads the stored key directly. Once the last peer is forgotten, either a missing key or
        // an empty list is accepted.
        QVERIFY(
            SettingsPreferenceStore().value(u"always_accepted_peers"_s).value_or(QVariant()).toStringList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PeerSettingsTest)
#include "test_peer_settings.moc"

/*
 * Checks broadcastTargets() with two tables: texts that must give exactly one address, and texts
 * that must make it throw TavrinError. Qt Test runs each test slot once for every row filled in by
 * the _data() slot of the same name. The expected target keeps the address bits under the mask and
 * sets the others to one, while an absent address or mask gives 255.255.255.255.
 */
#include "common/async.h"
#include "features/discovery_screen/application/broadcast_targets.h"

#include <QTest>

using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

class BroadcastTargetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetsTheNetworksBroadcastAddress_data()
    {
        QTest::addColumn<OptionalText>("address");
        QTest::addColumn<OptionalText>("mask");
        QTest::addColumn<QString>("target");

        QTest::newRow("/24") << OptionalText(u"192.168.1.37"_s) << OptionalText(u"255.255.255.0"_s)
                             << u"192.168.1.255"_s;
        // The mask ends inside the third octet: 240 leaves four host bits, so 5 becomes (5 & 240)
        // | 15 = 15.
        QTest::newRow("/20") << OptionalText(u"10.0.5.9"_s) << OptionalText(u"255.255.240.0"_s) << u"10.0.15.255"_s;
        // A full mask leaves no host bits to set, so the target equals the address.
        QTest::newRow("/32 is the host itself")
            << OptionalText(u"127.0.0.2"_s) << OptionalText(u"255.255.255.255"_s) << u"127.0.0.2"_s;
        QTest::newRow("loopback /8") << OptionalText(u"127.0.0.1"_s) << OptionalText(u"255.0.0.0"_s)
                                     << u"127.255.255.255"_s;
        // An octal reading would turn 010 into 8 and could not accept 008 at all.
        QTest::newRow("leading zeros are decimal")
            << OptionalText(u"010.000.001.008"_s) << OptionalText(u"255.255.255.000"_s) << u"10.0.1.255"_s;
        QTest::newRow("parts after the fourth are ignored")
            << OptionalText(u"192.168.1.37.99"_s) << OptionalText(u"255.255.255.0.7"_s) << u"192.168.1.255"_s;
        // An absent value falls back to the limited broadcast, whereas a present but empty text is
        // refused in the second table.
        QTest::newRow("no address") << OptionalText() << OptionalText(u"255.255.255.0"_s) << u"255.255.255.255"_s;
        QTest::newRow("no mask") << OptionalText(u"192.168.1.37"_s) << OptionalText() << u"255.255.255.255"_s;
        QTest::newRow("neither") << OptionalText() << OptionalText() << u"255.255.255.255"_s;
    }

    void targetsTheNetworksBroadcastAddress()
    {
        QFETCH(OptionalText, address);
        QFETCH(OptionalText, mask);
        QFETCH(QString, target);
        QCOMPARE(broadcastTargets(address, mask), QList<QHostAddress> { QHostAddress(target) });
    }

    void refusesTextsThatAreNotDottedNumbers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");

        QTest::newRow("three parts") << u"192.168.1"_s << u"255.255.255.0"_s;
        QTest::newRow("empty") << QString() << u"255.255.255.0"_s;
        QTest::newRow("letters") << u"192.168.one.37"_s << u"255.255.255.0"_s;
        QTest::newRow("empty part") << u"192..1.37"_s << u"255.255.255.0"_s;
        QTest::newRow("sign") << u"192.168.-1.37"_s << u"255.255.255.0"_s;
        QTest::newRow("space") << u"192.168. 1.37"_s << u"255.255.255.0"_s;
        // The third part is an Arabic-Indic digit, which QChar::isDigit() accepts, so a check
        // built on that alone would let this row through.
        QTest::newRow("non-ASCII digits") << u"192.168.١.37"_s << u"255.255.255.0"_s;
        // Extra parts are ignored only if they are numbers: a fifth part of 99 passes in the first
        // table, x does not.
        QTest::newRow("bad fifth part") << u"192.168.1.37.x"_s << u"255.255.255.0"_s;
        QTest::newRow("octet above 255") << u"192.168.300.37"_s << u"255.255.255.0"_s;
        QTest::newRow("mask part above 255") << u"192.168.1.37"_s << u"255.255.256.0"_s;
        // The last part exceeds 64 bits, so it must be refused rather than wrapped into a small
        // value.
        QTest::newRow("huge number") << u"192.168.1.99999999999999999999999"_s << u"255.255.255.0"_s;
        QTest::newRow("IPv6") << u"fe80::1"_s << u"ffff:ffff::"_s;
    }

    void refusesTextsThatAreNotDottedNumbers()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QVERIFY_THROWS_EXCEPTION(TavrinError, broadcastTargets(address, mask));
        // Swapping the arguments tries each bad text in the other role too, so both the address
        // and the mask have to be checked.
        QVERIFY_THROWS_EXCEPTION(TavrinError, broadcastTargets(mask, address));
    }
};

QTEST_GUILESS_MAIN(BroadcastTargetsTest)
#include "test_broadcast_targets.moc"

#include "features/discovery_screen/application/device_table.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int recordCount = 5000;

QString keyOf(int peer)
{
    return u"10.0.%1.%2:room"_s.arg(peer / 256).arg(peer % 256);
}

// Version `version` of peer `peer`'s record.
DeviceInfo record(int peer, int version)
{
    return DeviceInfo({ .roomCode = u"room"_s,
        .ip = u"10.0.%1.%2"_s.arg(peer / 256).arg(peer % 256),
        .name = u"v%1"_s.arg(version),
        .tcpPort = peer,
        .lastSeen = Timestamp(1'700'000'000'000'000 + version),
        .deviceType = u"ПК"_s });
}

} // namespace

class DeviceTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Thousands of keys: a store finds its own key's record, a replaced record keeps its place, and after removals
    // have moved the records behind them, stores still land on the right record.
    void thousandsOfKeysKeepFirstStoredOrderThroughReplacementsAndRemovals()
    {
        DeviceTable table;
        for (int peer = 0; peer < recordCount; ++peer)
            table.put(keyOf(peer), record(peer, 0));
        for (int peer = recordCount - 1; peer >= 0; --peer)
            table.put(keyOf(peer), record(peer, 1));
        QList<DeviceInfo> expected;
        for (int peer = 0; peer < recordCount; ++peer)
            expected.append(record(peer, 1));
        QCOMPARE(table.values(), expected);

        const QStringList removed = table.removeIf([](const DeviceInfo &device) { return device.tcpPort() % 3 == 0; });
        QStringList expectedRemoved;
        expected.clear();
        for (int peer = 0; peer < recordCount; ++peer) {
            if (peer % 3 == 0)
                expectedRemoved.append(keyOf(peer));
            else
                expected.append(record(peer, 1));
        }
        QCOMPARE(removed, expectedRemoved);
        QCOMPARE(table.values(), expected);

        // The last record moved forward by a third of the table and is replaced where it now is; a removed key comes
        // back at the end.
        const int last = recordCount - 1;
        table.put(keyOf(last), record(last, 2));
        table.put(keyOf(0), record(0, 2));
        expected.last() = record(last, 2);
        expected.append(record(0, 2));
        QCOMPARE(table.values(), expected);
    }

    void aValuesCopyStaysAsItWasAndClearForgetsEveryKey()
    {
        DeviceTable table;
        table.put(keyOf(1), record(1, 0));
        table.put(keyOf(2), record(2, 0));
        const QList<DeviceInfo> before = table.values();
        table.put(keyOf(1), record(1, 1));
        QCOMPARE(before, (QList<DeviceInfo> { record(1, 0), record(2, 0) }));

        table.clear();
        QVERIFY(table.values().isEmpty());
        table.put(keyOf(2), record(2, 2));
        table.put(keyOf(1), record(1, 2));
        QCOMPARE(table.values(), (QList<DeviceInfo> { record(2, 2), record(1, 2) }));
    }
};

QTEST_GUILESS_MAIN(DeviceTableTest)
#include "test_device_table.moc"

/*
 * Checks the DeviceInfo value type: equality and hashing, the text form, and the placeholder made
 * for an incoming link. Tests start from record(), which builds one fixed device whose last-seen
 * time can be replaced. Where a slot has a partner ending in _data, the partner supplies rows and
 * the slot runs once per row. Times are built from local wall-clock values, so the expected text
 * holds in whatever time zone the tests run.
 */
#include "features/discovery_screen/domain/models/device_info.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Timestamp)

namespace {

// QDateTime resolves milliseconds only, so the count is multiplied by 1000 and finer parts come in
// through extraMicroseconds: 07:08:09.123 with 456 extra reads 07:08:09.123456.
Timestamp localTime(QDate date, QTime time, qint64 extraMicroseconds = 0)
{
    return Timestamp(QDateTime(date, time).toMSecsSinceEpoch() * 1000 + extraMicroseconds);
}

DeviceInfo record(Timestamp lastSeen = localTime({ 2024, 3, 5 }, { 7, 8, 9, 123 }))
{
    return DeviceInfo({ .roomCode = QStringLiteral("host-a"),
        .ip = QStringLiteral("192.168.1.37"),
        .name = QStringLiteral("Ноутбук"),
        .tcpPort = 54321,
        .lastSeen = lastSeen,
        .deviceType = QStringLiteral("ПК") });
}

} // namespace

class DeviceInfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalRecordsHashEqual()
    {
        // Each call builds a separate object, so values are compared, not identities. Equal
        // records must also agree under a non-default seed such as 7.
        QCOMPARE(record(), record());
        QCOMPARE(qHash(record()), qHash(record()));
        QCOMPARE(qHash(record(), 7), qHash(record(), 7));
    }

    void recordsDifferingInOneFieldAreUnequal_data()
    {
        QTest::addColumn<DeviceInfo>("other");
        const DeviceInfo base = record();
        auto changed = [&](auto change) {
            // Filled by position, so these values must follow the declaration order of Fields. The
            // lambda then alters one field of the copy, which leaves base unchanged for the next
            // row.
            DeviceInfo::Fields fields { base.roomCode(), base.ip(), base.name(), base.tcpPort(), base.lastSeen(),
                base.deviceType() };
            change(fields);
            return DeviceInfo(fields);
        };
        QTest::newRow("room") << changed([](auto &f) { f.roomCode = QStringLiteral("host-b"); });
        QTest::newRow("ip") << changed([](auto &f) { f.ip = QStringLiteral("192.168.1.38"); });
        // Differs in the case of the first letter only, so names are compared case-sensitively.
        QTest::newRow("name") << changed([](auto &f) { f.name = QStringLiteral("ноутбук"); });
        QTest::newRow("port") << changed([](auto &f) { f.tcpPort = 54322; });
        QTest::newRow("one microsecond later") << changed([](auto &f) { f.lastSeen = f.lastSeen.plusMicroseconds(1); });
        // Keeps the same microsecond count and changes only the UTC flag, which therefore takes
        // part in equality.
        QTest::newRow("universal time") << changed(
            [](auto &f) { f.lastSeen = Timestamp(f.lastSeen.microsecondsSinceEpoch(), /*isUtc=*/true); });
        QTest::newRow("type") << changed([](auto &f) { f.deviceType = QStringLiteral("Телефон"); });
    }

    void recordsDifferingInOneFieldAreUnequal()
    {
        QFETCH(DeviceInfo, other);
        QVERIFY(record() != other);
    }

    void textFormShowsMicrosecondsOnlyWhenNotZero_data()
    {
        QTest::addColumn<Timestamp>("lastSeen");
        QTest::addColumn<QString>("time");
        QTest::newRow("whole millisecond")
            << localTime({ 2024, 3, 5 }, { 7, 8, 9, 123 }) << u"2024-03-05 07:08:09.123"_s;
        // Milliseconds are printed even when zero, as .000; only the last three digits are
        // optional.
        QTest::newRow("whole second") << localTime({ 2024, 12, 31 }, { 23, 59, 59 }) << u"2024-12-31 23:59:59.000"_s;
        QTest::newRow("microseconds") << localTime({ 2024, 3, 5 }, { 7, 8, 9, 123 }, 456)
                                      << u"2024-03-05 07:08:09.123456"_s;
        // A single microsecond needs its leading zeros: .000001, not .0001.
        QTest::newRow("one microsecond") << localTime({ 2024, 3, 5 }, { 7, 8, 9 }, 1)
                                         << u"2024-03-05 07:08:09.000001"_s;
    }

    void textFormShowsMicrosecondsOnlyWhenNotZero()
    {
        QFETCH(Timestamp, lastSeen);
        QFETCH(QString, time);
        QCOMPARE(record(lastSeen).toString(),
            u"DeviceInfo(roomCode: host-a, ip: 192.168.1.37, name: Ноутбук, tcpPort: 54321, lastSeen: "_s + time
                + u", deviceType: ПК)"_s);
    }

    void placeholderMarksAnUnknownPeer()
    {
        const Timestamp now = localTime({ 2024, 3, 5 }, { 7, 8, 9 });
        const DeviceInfo placeholder = DeviceInfo::placeholderForIncomingLink(QStringLiteral("10.0.0.7"), now);
        QCOMPARE(placeholder.roomCode(), u"unknown"_s);
        QCOMPARE(placeholder.ip(), u"10.0.0.7"_s);
        QCOMPARE(placeholder.name(), u"Неизвестное"_s);
        QCOMPARE(placeholder.tcpPort(), qint64(0));
        QCOMPARE(placeholder.lastSeen(), now);
        QCOMPARE(placeholder.deviceType(), u"Неизвестно"_s);
    }
};

QTEST_GUILESS_MAIN(DeviceInfoTest)
#include "test_device_info.moc"

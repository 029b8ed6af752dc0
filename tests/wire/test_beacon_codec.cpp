/*
 * Checks the beacon codec in both directions: the exact bytes written, a round trip, payloads that
 * must decode and payloads that must be refused. The two table-driven tests each take their rows
 * from the slot of the same name ending in _data, which Qt Test runs first, and then execute once
 * per row. Decoding reports refusal through an empty result, so the tests check for a value before
 * reading members. Rows are independent and share no state.
 */
#include "wire/beacon_codec.h"

#include <QTest>

using namespace Qt::StringLiterals;

class BeaconCodecTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesFourMembersInOrderAsCompactUtf8()
    {
        QCOMPARE(encodeBeacon(u"host-a"_s, 54321, u"Ноутбук \"Q\"\\\n"_s, u"ПК"_s),
            QByteArray("{\"room\":\"host-a\",\"port\":54321,\"name\":\"Ноутбук \\\"Q\\\"\\\\\\n\",\"type\":\"ПК\"}"));
    }

    void decodesWhatItEncodes()
    {
        // The port -7 shows that negative numbers survive both directions; the emoji needs a
        // surrogate pair in QString and four bytes in UTF-8.
        const auto beacon = decodeBeacon(encodeBeacon(u"комната"_s, -7, u"Имя 🙂"_s, u"Телефон"_s));
        // QVERIFY leaves the test on failure, so the dereference below runs only when there is a
        // value.
        QVERIFY(beacon);
        // The extra parentheses keep the commas of the braced initializer from being read as macro
        // argument separators.
        QCOMPARE(
            *beacon, (Beacon { .room = u"комната"_s, .port = -7, .name = u"Имя 🙂"_s, .type = u"Телефон"_s }));
    }

    void acceptsBeaconsThatFollowTheRules_data()
    {
        // Column types must match the values streamed into each row and the QFETCH types, hence
        // the explicit qint64 casts below.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("room");

        QTest::newRow("plain") << QByteArray(R"({"room":"r","port":54321,"name":"n","type":"ПК"})") << qint64(54321)
                               << u"r"_s;
        QTest::newRow("fractional port truncates")
            << QByteArray(R"({"room":"r","port":54321.9,"name":"n","type":"ПК"})") << qint64(54321) << u"r"_s;
        QTest::newRow("negative fraction truncates toward zero")
            << QByteArray(R"({"room":"r","port":-3.7,"name":"n","type":"ПК"})") << qint64(-3) << u"r"_s;
        QTest::newRow("exponent") << QByteArray(R"({"room":"r","port":5e3,"name":"n","type":"ПК"})") << qint64(5000)
                                  << u"r"_s;
        // This value has no exact double, the nearest being 2^63, so a port read through double
        // could not compare equal here.
        QTest::newRow("largest port") << QByteArray(R"({"room":"r","port":9223372036854775807,"name":"n","type":"t"})")
                                      << std::numeric_limits<qint64>::max() << u"r"_s;
        QTest::newRow("extra member") << QByteArray(R"({"room":"r","port":1,"name":"n","type":"t","os":"linux"})")
                                      << qint64(1) << u"r"_s;
        QTest::newRow("members in another order")
            << QByteArray(R"({"type":"t","name":"n","port":1,"room":"r"})") << qint64(1) << u"r"_s;
        QTest::newRow("white space") << QByteArray(" {\"room\" : \"r\",\n\"port\":1,\"name\":\"n\",\"type\":\"t\"}\r\n")
                                     << qint64(1) << u"r"_s;
        QTest::newRow("escaped text") << QByteArray(R"({"room":"\u043a\ud83d\ude42","port":1,"name":"n","type":"t"})")
                                      << qint64(1) << u"к🙂"_s;
        // QString() compares equal to any empty string, so null and empty are not told apart.
        QTest::newRow("empty texts") << QByteArray(R"({"room":"","port":0,"name":"","type":""})") << qint64(0)
                                     << QString();
        // Here the mark is inside the room's quotes and counts as content; placed before the
        // opening brace it makes the payload invalid, as a row of the other table shows.
        QTest::newRow("a byte order mark leading the text is kept")
            << QByteArray("{\"room\":\"\xEF\xBB\xBFr\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}") << qint64(1)
            << u"\uFEFFr"_s;
        QTest::newRow("duplicate key: last wins")
            << QByteArray(R"({"room":"a","port":1,"name":"n","type":"t","room":"b"})") << qint64(1) << u"b"_s;
    }

    void acceptsBeaconsThatFollowTheRules()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, port);
        QFETCH(QString, room);
        const auto beacon = decodeBeacon(payload);
        QVERIFY(beacon);
        QCOMPARE(beacon->port, port);
        QCOMPARE(beacon->room, room);
    }

    void dropsEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("payload");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello");
        QTest::newRow("truncated JSON") << QByteArray(R"({"room":"r","port":1,"name":"n","type":"t")");
        QTest::newRow("trailing garbage") << QByteArray(R"({"room":"r","port":1,"name":"n","type":"t"}x)");
        // The explicit length 45 is 43 bytes of JSON plus the NUL and 0xff. Without it QByteArray
        // would stop at the NUL and hold just the valid beacon.
        QTest::newRow("NUL, then trailing garbage") << QByteArray(R"({"room":"r","port":1,"name":"n","type":"t"})"
                                                                  "\0\xff",
            45);
        QTest::newRow("two objects") << QByteArray(R"({"room":"r","port":1,"name":"n","type":"t"}{})");
        QTest::newRow("array") << QByteArray(R"([{"room":"r","port":1,"name":"n","type":"t"}])");
        QTest::newRow("string") << QByteArray(R"("room")");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("missing room") << QByteArray(R"({"port":1,"name":"n","type":"t"})");
        QTest::newRow("missing port") << QByteArray(R"({"room":"r","name":"n","type":"t"})");
        QTest::newRow("missing name") << QByteArray(R"({"room":"r","port":1,"type":"t"})");
        QTest::newRow("missing type") << QByteArray(R"({"room":"r","port":1,"name":"n"})");
        QTest::newRow("key in other case") << QByteArray(R"({"Room":"r","port":1,"name":"n","type":"t"})");
        QTest::newRow("port as digits text") << QByteArray(R"({"room":"r","port":"54321","name":"n","type":"t"})");
        QTest::newRow("port true") << QByteArray(R"({"room":"r","port":true,"name":"n","type":"t"})");
        QTest::newRow("port null") << QByteArray(R"({"room":"r","port":null,"name":"n","type":"t"})");
        // One more than the largest qint64, so together with the "largest port" row it pins the
        // exact upper bound.
        QTest::newRow("port beyond 64 bits")
            << QByteArray(R"({"room":"r","port":9223372036854775808,"name":"n","type":"t"})");
        QTest::newRow("port 1e300") << QByteArray(R"({"room":"r","port":1e300,"name":"n","type":"t"})");
        // 1e400 exceeds even the range of double, while 1e300 above fits a double but not a
        // qint64.
        QTest::newRow("port overflowing double") << QByteArray(R"({"room":"r","port":1e400,"name":"n","type":"t"})");
        QTest::newRow("room number") << QByteArray(R"({"room":5,"port":1,"name":"n","type":"t"})");
        QTest::newRow("name null") << QByteArray(R"({"room":"r","port":1,"name":null,"type":"t"})");
        QTest::newRow("type object") << QByteArray(R"({"room":"r","port":1,"name":"n","type":{}})");
        QTest::newRow("type array") << QByteArray(R"({"room":"r","port":1,"name":"n","type":["ПК"]})");
        QTest::newRow("invalid byte in a text")
            << QByteArray("{\"room\":\"\xff\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        QTest::newRow("Latin-1 text") << QByteArray("{\"room\":\"caf\xe9\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        QTest::newRow("overlong slash") << QByteArray(
            "{\"room\":\"\xc0\xaf\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        // These three bytes would encode U+D800, a surrogate, which UTF-8 does not allow.
        QTest::newRow("encoded surrogate")
            << QByteArray("{\"room\":\"\xed\xa0\x80\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        QTest::newRow("truncated sequence")
            << QByteArray("{\"room\":\"\xd0\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        QTest::newRow("beyond U+10FFFF") << QByteArray(
            "{\"room\":\"\xf4\x90\x80\x80\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        // The bytes are plain ASCII, so a UTF-8 check alone passes; the fault appears once the
        // escape is decoded without its second half.
        QTest::newRow("lone escaped surrogate") << QByteArray(R"({"room":"\ud800","port":1,"name":"n","type":"t"})");
        QTest::newRow("byte order mark") << QByteArray(
            "\xef\xbb\xbf{\"room\":\"r\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        QTest::newRow("raw control code") << QByteArray("{\"room\":\"a\nb\",\"port\":1,\"name\":\"n\",\"type\":\"t\"}");
        // Unclosed arrays must end in a refusal; a recursive parser without a depth limit could
        // exhaust the stack.
        QTest::newRow("deep nesting") << QByteArray(60000, '[');
    }

    void dropsEverythingElse()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!decodeBeacon(payload));
    }
};

QTEST_GUILESS_MAIN(BeaconCodecTest)
#include "test_beacon_codec.moc"

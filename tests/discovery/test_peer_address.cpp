/*
 * Checks how typed text turns into a peer address. parsePeerAddress returns a variant that holds
 * either a PeerAddress or a message, and the data function lists inputs with the outcome expected
 * for each. The test function runs once per row: an empty error column means that the address is
 * expected, a filled one that the message is.
 */
#include "features/discovery_screen/domain/peer_address.h"

#include <QTest>

using namespace Qt::StringLiterals;

class PeerAddressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedAddressesAreReadOrExplained_data()
    {
        // QFETCH finds these columns by name and type, so a renamed or retyped column must change
        // in both functions.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        const QString noPort = u"Type the address and the port, as in 192.168.1.20:50123."_s;
        const QString badPort = u"The port after the colon must be a number from 1 to 65535."_s;
        QTest::newRow("IPv4") << u"192.168.1.20:50123"_s << u"192.168.1.20"_s << 50123 << QString();
        QTest::newRow("host name, blanks around") << u"  localhost:80 "_s << u"localhost"_s << 80 << QString();
        QTest::newRow(".local name") << u"desk-2.local:65535"_s << u"desk-2.local"_s << 65535 << QString();
        // In the rows with an error, host and port are only fillers; the test compares just the
        // message there.
        QTest::newRow("empty") << u"  "_s << QString() << 0 << noPort;
        QTest::newRow("no port") << u"192.168.1.20"_s << QString() << 0 << noPort;
        QTest::newRow("empty port") << u"192.168.1.20:"_s << QString() << 0 << badPort;
        QTest::newRow("port 0") << u"desk:0"_s << QString() << 0 << badPort;
        QTest::newRow("port too large") << u"desk:65536"_s << QString() << 0 << badPort;
        QTest::newRow("port not a number") << u"desk:http"_s << QString() << 0 << badPort;
        QTest::newRow("octet too large") << u"192.168.1.256:80"_s << QString() << 0
                                         << u"\"192.168.1.256\" is neither an IPv4 address nor a host name."_s;
        QTest::newRow("three octets") << u"192.168.1:80"_s << QString() << 0
                                      << u"\"192.168.1\" is neither an IPv4 address nor a host name."_s;
        QTest::newRow("no host") << u":80"_s << QString() << 0 << u"\"\" is neither an IPv4 address nor a host name."_s;
        QTest::newRow("bad character") << u"my_desk:80"_s << QString() << 0
                                       << u"\"my_desk\" is neither an IPv4 address nor a host name."_s;
        // The expected message quotes "::1", so it is the last colon that splits off the port:
        // host "::1", port 80.
        QTest::newRow("IPv6") << u"::1:80"_s << QString() << 0
                              << u"\"::1\" is neither an IPv4 address nor a host name."_s;
    }

    void typedAddressesAreReadOrExplained()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, error);
        const std::variant<PeerAddress, QString> read = parsePeerAddress(typed);
        // std::get throws when the variant holds the other alternative, so the wrong kind of
        // outcome cannot pass.
        if (error.isEmpty())
            QCOMPARE(std::get<PeerAddress>(read), (PeerAddress { .host = host, .port = quint16(port) }));
        else
            QCOMPARE(std::get<QString>(read), error);
    }
};

QTEST_GUILESS_MAIN(PeerAddressTest)
#include "test_peer_address.moc"

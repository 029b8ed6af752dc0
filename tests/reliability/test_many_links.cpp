#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int clientCount = 50;
constexpr int acceptWithinMs = 30000;

} // namespace

class TestManyLinks : public QObject {
    Q_OBJECT

    LinkIoThread _io;

private Q_SLOTS:
    // 50 peers open links at the same moment: every one is accepted and works, and the server still answers a
    // newcomer at once.
    void fiftyClientsAtOnceAreAllAccepted()
    {
        WsServer server(_io);
        const QFuture<qint64> started = server.start();
        QVERIFY(waitForFuture(started));
        const qint64 port = started.result();
        QList<PeerLinkPtr> accepted;
        connect(&server, &WsServer::linkAccepted, this, [&](const PeerLinkPtr &link) { accepted.append(link); });

        std::vector<std::unique_ptr<QWebSocket>> clients;
        int connected = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < clientCount; ++i) {
            clients.push_back(std::make_unique<QWebSocket>());
            connect(clients.back().get(), &QWebSocket::connected, this, [&connected] { ++connected; });
            clients.back()->open(WsClient::urlFor(u"127.0.0.1"_s, port));
        }
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), clientCount, acceptWithinMs);
        QTRY_COMPARE_WITH_TIMEOUT(connected, clientCount, acceptWithinMs);
        qInfo("%d links accepted in %lld ms", clientCount, clock.elapsed());

        // Every accepted link carries its own client's messages.
        QStringList received;
        for (const PeerLinkPtr &link : std::as_const(accepted)) {
            connect(link.get(), &PeerLink::binaryMessageReceived, this,
                [&received](const QByteArray &message) { received.append(QString::fromUtf8(message)); });
        }
        QStringList sent;
        for (int i = 0; i < clientCount; ++i) {
            sent.append(u"client %1"_s.arg(i));
            clients[size_t(i)]->sendBinaryMessage(sent.last().toUtf8());
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), clientCount, acceptWithinMs);
        received.sort();
        sent.sort();
        QCOMPARE(received, sent);

        // Still responsive: a newcomer's link and a plain HTTP request are answered promptly.
        clock.restart();
        const QFuture<PeerLinkPtr> newcomer = WsClient(_io).connect(u"127.0.0.1"_s, port);
        QVERIFY(waitForFuture(newcomer, 5000));
        QVERIFY(!futureFailed(newcomer));
        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(plain.state(), QAbstractSocket::ConnectedState, 5000);
        plain.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += plain.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
        qInfo("with %d links open, a newcomer and a plain request were answered in %lld ms", clientCount,
            clock.elapsed());
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), clientCount + 1, 5000);
    }
};

QTEST_GUILESS_MAIN(TestManyLinks)
#include "test_many_links.moc"

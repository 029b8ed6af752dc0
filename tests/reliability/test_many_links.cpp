#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"
#include "support/raw_link_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int clientCount = 50;
constexpr int acceptWithinMs = 30000;

std::atomic<int> acceptCalls { 0 };

qint64 startServer(WsServer &server)
{
    const QFuture<qint64> started = server.start();
    return waitForFuture(started) && !futureFailed(started) ? started.result() : 0;
}

int highestOpenDescriptor()
{
    int highest = 0;
    for (const QString &entry : QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System))
        highest = qMax(highest, entry.toInt());
    return highest;
}

} // namespace

// Counts the accept() calls of this process, which only the server under test makes (on the link I/O thread).
extern "C" int accept(int socket, sockaddr *address, socklen_t *length)
{
    using Accept = int (*)(int, sockaddr *, socklen_t *);
    static const auto next = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept"));
    acceptCalls.fetch_add(1);
    return next(socket, address, length);
}

class TestManyLinks : public QObject {
    Q_OBJECT

    LinkIoThread _io;

private Q_SLOTS:
    // 50 peers open links at the same moment: every one is accepted and works, and the server still answers a
    // newcomer at once.
    void fiftyClientsAtOnceAreAllAccepted()
    {
        WsServer server(_io);
        const qint64 port = startServer(server);
        QVERIFY(port != 0);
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

    // A connection beyond the cap is closed at once. Once the links held are let go (their peers never answer the
    // close, so each ends at its deadline), a newcomer is served again.
    void connectionsBeyondTheCapAreRefusedUntilOthersClose()
    {
        WsServer server(_io);
        const auto port = quint16(startServer(server));
        QVERIFY(port != 0);
        QList<PeerLinkPtr> accepted;
        connect(&server, &WsServer::linkAccepted, this, [&](const PeerLinkPtr &link) { accepted.append(link); });

        std::vector<std::unique_ptr<RawLinkPeer>> peers;
        for (int i = 0; i < WsServer::maxPeerConnections; ++i) {
            peers.push_back(std::make_unique<RawLinkPeer>());
            QVERIFY(peers.back()->connectTo(port) && peers.back()->upgrade());
        }
        RawLinkPeer beyond;
        QVERIFY(beyond.connectTo(port));
        QVERIFY(!beyond.upgrade());
        // Only the connections of these peers: with address reuse the server may have been given a port whose old
        // connections, of a server of another case or another test on this loopback, still linger.
        QSet<quint16> ours { beyond.localPort() };
        for (const auto &peer : peers)
            ours.insert(peer->localPort());
        const auto heldOfOurs = [&] {
            const QList<quint16> held = heldServerEnds(port);
            return std::count_if(held.begin(), held.end(), [&](quint16 peerPort) { return ours.contains(peerPort); });
        };
        QTRY_COMPARE(accepted.size(), WsServer::maxPeerConnections);
        QCOMPARE(heldOfOurs(), WsServer::maxPeerConnections);

        accepted.clear();
        QTRY_COMPARE_WITH_TIMEOUT(heldOfOurs(), 0, 15000);
        RawLinkPeer newcomer;
        QVERIFY(newcomer.connectTo(port) && newcomer.upgrade());
    }

    // With every descriptor of the process taken, connections wait in the listening socket's queue: the server
    // tries to accept one every now and then instead of spinning on the error, and serves them once descriptors are
    // free again.
    void acceptWaitsWhileOutOfDescriptors()
    {
        WsServer server(_io);
        const auto port = quint16(startServer(server));
        QVERIFY(port != 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Made before the descriptors run out; connected after.
        std::vector<int> waiting(8);
        for (int &socket : waiting)
            socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        rlimit original {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
        rlimit lowered = original;
        lowered.rlim_cur = rlim_t(highestOpenDescriptor() + 32);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> fillers;
        for (int filler = ::eventfd(0, EFD_CLOEXEC); filler >= 0; filler = ::eventfd(0, EFD_CLOEXEC))
            fillers.push_back(filler);
        const int exhausted = errno;
        bool allConnected = true;
        for (const int socket : waiting)
            allConnected &= ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const int callsBefore = acceptCalls.load();
        QTest::qWait(1000);
        const int callsWithoutDescriptors = acceptCalls.load() - callsBefore;
        for (const int filler : fillers)
            ::close(filler);
        ::setrlimit(RLIMIT_NOFILE, &original);

        QCOMPARE(exhausted, EMFILE);
        QVERIFY(allConnected);
        qInfo("%d calls to accept in 1 s without a free descriptor", callsWithoutDescriptors);
        QVERIFY2(callsWithoutDescriptors <= 20, qPrintable(QString::number(callsWithoutDescriptors)));
        const QFuture<PeerLinkPtr> newcomer = WsClient(_io).connect(u"127.0.0.1"_s, port);
        QVERIFY(waitForFuture(newcomer));
        QVERIFY(!futureFailed(newcomer));
        for (const int socket : waiting)
            ::close(socket);
    }
};

QTEST_GUILESS_MAIN(TestManyLinks)
#include "test_many_links.moc"

#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"
#include "support/loopback_link_pair.h"
#include "support/transfer_frame_capture.h"
#include "support/transfer_service_peer.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

using Peer = TransferServicePeer;

// What an event says, in a form QCOMPARE can show: "text:..." or "file:name:sent|received".
QString describe(const TransferEvent &event)
{
    if (const auto *text = std::get_if<TextEvent>(&event))
        return u"text:"_s + text->text;
    const FileEntry &entry = *std::get<FileEvent>(event).entry;
    return u"file:%1:%2"_s.arg(entry.name, entry.isSent ? u"sent"_s : u"received"_s);
}

// What the peer reported, in order: with `sent`, only its own sent files; otherwise only what arrived.
QStringList describeEvents(const Peer &peer, bool sent)
{
    QStringList described;
    for (qsizetype i = 0; i < peer.outcomes.size(); ++i) {
        const TransferEvent event = peer.event(i);
        const auto *file = std::get_if<FileEvent>(&event);
        if ((file && file->entry->isSent) == sent)
            described.append(describe(event));
    }
    return described;
}

// The entries of the files that arrived, in order.
QList<FileEntry> arrivedFiles(const Peer &peer)
{
    QList<FileEntry> files;
    for (qsizetype i = 0; i < peer.outcomes.size(); ++i) {
        const TransferEvent event = peer.event(i);
        if (const auto *file = std::get_if<FileEvent>(&event); file && !file->entry->isSent)
            files.append(*file->entry);
    }
    return files;
}

} // namespace

// Two services joined by a link, each with a real receive worker; every case runs over the in-memory link and over
// a real WebSocket link on loopback.
class TransferEndToEndTest : public QObject {
    Q_OBJECT

private:
    struct LinkEnds {
        PeerLinkPtr first;
        PeerLinkPtr second;

        bool isUp() const { return first && second; }
    };

    // Both ends of a new link of the row's kind; neither when it could not be opened.

    LinkEnds _link()
    {
        QFETCH_GLOBAL(bool, webSocket);
        if (!webSocket) {
            LoopbackLinkPair pair;
            return { pair.first, pair.second };
        }
        if (!_server) {
            _server = std::make_unique<WsServer>(_io);
            const QFuture<qint64> started = _server->start();
            if (!waitForFuture(started) || futureFailed(started))
                return {};
            _port = started.result();
        }
        QSignalSpy accepted(_server.get(), &WsServer::linkAccepted);
        const QFuture<PeerLinkPtr> opened = WsClient(_io).connect(u"127.0.0.1"_s, _port);
        if (!waitForFuture(opened) || futureFailed(opened) || (accepted.isEmpty() && !accepted.wait(5000)))
            return {};
        return { opened.result(), accepted.at(0).at(0).value<PeerLinkPtr>() };
    }

    LinkIoThread _io;
    std::unique_ptr<WsServer> _server;
    qint64 _port = 0;
    QString _file(const QString &name, qint64 size, int seed = 0)
    {
        const QString path = _dir->filePath(u"outgoing/"_s + name);
        QDir().mkpath(QFileInfo(path).path());
        writePatternFile(path, size, seed);
        return path;
    }

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Peer> _alice;
    std::unique_ptr<Peer> _bob;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void initTestCase_data()
    {
        QTest::addColumn<bool>("webSocket");
        QTest::newRow("in-memory link") << false;
        QTest::newRow("WebSocket on loopback") << true;
    }
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QDir(_dir->path()).mkpath(u"outgoing"_s);
        _alice = std::make_unique<Peer>(_dir->filePath(u"alice"_s));
        _bob = std::make_unique<Peer>(_dir->filePath(u"bob"_s));
    }
    void cleanup()
    {
        _alice.reset();
        _bob.reset();
        _server.reset();
        _dir.reset();
    }

    void exchangeTextsAndFilesBothWays()
    {
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        _alice->service.connect(link.first);
        _bob->service.connect(link.second);
        const QStringList files { _file(u"empty.bin"_s, 0), _file(u"one.bin"_s, 1, 1), _file(u"three.txt"_s, 3, 3),
            _file(u"ten.bin"_s, 10 * MiB, 10) };

        _alice->service.sendText(u"plain"_s);
        _alice->service.sendText(u"Привет, мир 👋🏽 \"quoted\"\n"_s);
        for (const QString &path : files)
            _alice->service.sendFile(path);
        _alice->service.sendText(u"done"_s);
        _bob->service.sendText(u"ответ ✅"_s);
        _bob->service.sendFile(files.at(2));

        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), 8, 30000);
        // A text goes out right after the file in flight (the empty one is done at once), before the files waiting.
        QCOMPARE(describeEvents(*_bob, false),
            (QStringList { u"text:plain"_s, u"text:Привет, мир 👋🏽 \"quoted\"\n"_s,
                u"file:empty.bin:received"_s, u"file:one.bin:received"_s, u"text:done"_s, u"file:three.txt:received"_s,
                u"file:ten.bin:received"_s }));
        const QList<FileEntry> received = arrivedFiles(*_bob);
        for (int i = 0; i < files.size(); ++i) {
            QCOMPARE(QFileInfo(received.at(i).path).dir().absolutePath(), QDir(*_bob->paths.temporary).absolutePath());
            QVERIFY(!received.at(i).isSaved);
            QCOMPARE(fileSha256(received.at(i).path), fileSha256(files.at(i)));
        }
        QCOMPARE(describeEvents(*_bob, true), QStringList { u"file:three.txt:sent"_s });
        QTRY_COMPARE(_alice->outcomes.size(), 6);
        QCOMPARE(describeEvents(*_alice, true),
            (QStringList {
                u"file:empty.bin:sent"_s, u"file:one.bin:sent"_s, u"file:three.txt:sent"_s, u"file:ten.bin:sent"_s }));
        QCOMPARE(describeEvents(*_alice, false), (QStringList { u"text:ответ ✅"_s, u"file:three.txt:received"_s }));
    }

    void textAfterLargeFileArrivesAfterIt()
    {
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        _alice->service.connect(link.first);
        _bob->service.connect(link.second);
        const QString path = _file(u"large.bin"_s, 200 * MiB);

        _alice->service.sendFile(path);
        _alice->service.sendText(u"after the file"_s);

        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), 2, 120000);
        QCOMPARE(
            describeEvents(*_bob, false), (QStringList { u"file:large.bin:received"_s, u"text:after the file"_s }));
        QCOMPARE(fileSha256(std::get<FileEvent>(_bob->event(0)).entry->path), fileSha256(path));
    }

    // A name of 250 bytes arrives twice with auto-save on: both files land whole in the temporary directory and in
    // the downloads, under names that fit the file system's 255 bytes (hidden part names included), and the link
    // goes on.
    void longNameReceivedTwiceAndAutoSaved()
    {
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        const QString downloads = _dir->filePath(u"bob-downloads"_s);
        QVERIFY(QDir().mkpath(downloads));
        _bob->paths.downloads = downloads;
        FakePreferenceStore preferences;
        preferences.values.insert(TransferController::autoSaveKey, true);
        TransferController bobController(_bob->service, preferences, _bob->paths);
        bobController.init(link.second);
        _alice->service.connect(link.first);
        const QString stem = u"a"_s.repeated(246);
        const QString name = stem + u".txt"_s;
        QList<QByteArray> contents;
        for (int i = 0; i < 2; ++i) {
            const QString path = _file(u"%1/"_s.arg(i) + name, 256 * 1024, i);
            contents.append(fileSha256(path));
            _alice->service.sendFile(path);
        }
        _alice->service.sendText(u"after"_s);

        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), 3, 30000);
        QCOMPARE(describeEvents(*_bob, false),
            (QStringList { u"file:%1:received"_s.arg(name), u"text:after"_s, u"file:%1:received"_s.arg(name) }));
        const QStringList expectedNames { name, stem + u" (1).txt"_s };
        const QDir temporary(*_bob->paths.temporary);
        QCOMPARE(temporary.entryList(QDir::Files | QDir::Hidden).size(), 2);
        QStringList savedNames;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(fileSha256(temporary.filePath(expectedNames.at(i))), contents.at(i));
            const FileEntryPtr entry = std::get<FileEvent>(_bob->event(i * 2)).entry;
            QTRY_VERIFY(entry->isSaved);
            QCOMPARE(QFileInfo(entry->path).absolutePath(), QDir(downloads).absolutePath());
            QCOMPARE(fileSha256(entry->path), contents.at(i));
            savedNames.append(QFileInfo(entry->path).fileName());
        }
        // The two copies run at once, so either may take the name first.
        QStringList inDownloads = QDir(downloads).entryList(QDir::Files | QDir::Hidden);
        inDownloads.sort();
        savedNames.sort();
        QCOMPARE(inDownloads, savedNames);
        QCOMPARE(savedNames, (QStringList { expectedNames.at(1), expectedNames.at(0) })); // " " sorts before "."
    }

    // Bob moves to a second link: the first link's later bytes reach no worker, and its ending leaves the second alone.
    void secondConnectRetiresTheFirstLinksWorker()
    {
        Peer carol(_dir->filePath(u"carol"_s));
        const LinkEnds first = _link();
        const LinkEnds second = _link();
        QVERIFY(first.isUp() && second.isUp());
        _alice->service.connect(first.first);
        carol.service.connect(second.first);
        _bob->service.connect(first.second);
        _alice->service.sendText(u"on the first link"_s);
        QTRY_COMPARE(_bob->outcomes.size(), 1);

        _bob->service.connect(second.second);
        _alice->service.sendText(u"too late"_s);
        _alice->service.sendFile(_file(u"late.bin"_s, 2 * MiB));
        carol.service.sendText(u"on the second link"_s);

        QTRY_COMPARE(_bob->outcomes.size(), 2);
        QCOMPARE(describe(_bob->event(1)), u"text:on the second link"_s);
        first.first->close();
        QTRY_VERIFY(first.second->isCompleted());
        carol.service.sendText(u"still here"_s);
        QTRY_COMPARE(_bob->outcomes.size(), 3);
        QCOMPARE(describe(_bob->event(2)), u"text:still here"_s);
        QVERIFY(!second.second->isCompleted());
        QVERIFY(!QFileInfo::exists(_dir->filePath(u"bob/late.bin"_s)));
    }
};

QTEST_GUILESS_MAIN(TransferEndToEndTest)
#include "test_transfer_end_to_end.moc"

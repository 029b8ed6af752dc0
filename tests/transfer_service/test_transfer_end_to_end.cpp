#include "features/transfer_screen/application/frame_sender.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "support/async_wait.h"
#include "support/loopback_link_pair.h"
#include "support/transfer_frame_capture.h"
#include "support/transfer_service_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

// The entry of the `index`th file whose row started at the peer; none before.
FileEntryPtr startedFile(const Peer &peer, qsizetype index = 0)
{
    for (const QList<QVariant> &published : peer.allEvents) {
        const auto event = published.at(0).value<TransferEvent>();
        if (const auto *started = std::get_if<FileStartedEvent>(&event); started && index-- == 0)
            return started->entry;
    }
    return nullptr;
}

// A receiving disk slow enough that a file of some MiB is still in flight a second later, on both ends: the link
// stops reading while the receiver lags, which holds the sender back too.
void slowDisk(qsizetype)
{
    QThread::msleep(15);
}

// Every entry of `directory`, hidden ones included.
QStringList entriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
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

    // Gives Bob a slow disk and joins the two services by a new link of the row's kind; neither end when it could not
    // be opened.
    LinkEnds _serviceLinkToSlowBob()
    {
        _bob = std::make_unique<Peer>(_dir->filePath(u"bob"_s), slowDisk);
        const LinkEnds link = _link();
        if (link.isUp()) {
            _alice->service.connect(link.first);
            _bob->service.connect(link.second);
        }
        return link;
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
        const QStringList files { _file(u"empty.bin"_s, 0), _file(u"ten.bin"_s, 10 * MiB, 10),
            _file(u"one.bin"_s, 1, 1), _file(u"three.txt"_s, 3, 3) };

        _alice->service.sendText(u"plain"_s);
        _alice->service.sendText(u"Привет, мир 👋🏽 \"quoted\"\n"_s);
        for (const QString &path : files)
            _alice->service.sendFile(path);
        _alice->service.sendText(u"done"_s);
        _bob->service.sendText(u"ответ ✅"_s);
        _bob->service.sendFile(files.at(3));

        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), 8, 30000);
        // A text goes out right after the file in flight (the empty one is handed over at once, the large one is not),
        // before the files waiting.
        QCOMPARE(describeEvents(*_bob, false),
            (QStringList { u"text:plain"_s, u"text:Привет, мир 👋🏽 \"quoted\"\n"_s,
                u"file:empty.bin:received"_s, u"file:ten.bin:received"_s, u"text:done"_s, u"file:one.bin:received"_s,
                u"file:three.txt:received"_s }));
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
                u"file:empty.bin:sent"_s, u"file:ten.bin:sent"_s, u"file:one.bin:sent"_s, u"file:three.txt:sent"_s }));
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

    // Both ends report a file's progress as it moves: never backwards, never past the size, no more often than the
    // UI needs, and the end reads the whole size.
    void progressOnBothEndsIsMonotoneThrottledAndEndsAtTheSize()
    {
        const LinkEnds link = _serviceLinkToSlowBob();
        QVERIFY(link.isUp());
        constexpr qint64 size = 48 * MiB;
        QList<qint64> reported[2];
        for (int side = 0; side < 2; ++side) {
            connect(&(side ? _bob : _alice)->service, &TransferService::transferEvent, this,
                [&reported, side](const TransferEvent &event) {
                    if (const auto *moved = std::get_if<FileProgressEvent>(&event))
                        reported[side].append(moved->entry->bytesDone);
                });
        }
        QElapsedTimer clock;
        clock.start();

        _alice->service.sendFile(_file(u"big.bin"_s, size));

        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), 1, 60000);
        QTRY_COMPARE(_alice->outcomes.size(), 1);
        const qint64 elapsedMs = clock.elapsed();
        for (const QList<qint64> &side : reported) {
            QVERIFY(!side.isEmpty());
            QVERIFY2(std::is_sorted(side.cbegin(), side.cend()), "progress went backwards");
            QVERIFY(side.last() <= size);
            // One report a tenth of a second, and the first.
            QVERIFY2(side.size() <= elapsedMs / 100 + 2,
                qPrintable(u"%1 reports in %2 ms"_s.arg(side.size()).arg(elapsedMs)));
        }
        // The slow disk spreads the file over many reports on the receiving end.
        QVERIFY(reported[1].size() >= 3);
        QCOMPARE(std::get<FileEvent>(_alice->event(0)).entry->bytesDone, size);
        QCOMPARE(std::get<FileEvent>(_bob->event(0)).entry->bytesDone, size);
    }

    // A text typed while a file moves shows pending at once, where it will be on the wire: after the file in flight,
    // before the files still waiting. Both transcripts end in the same order.
    void textTypedDuringAFileIsPendingAndKeepsItsPlaceOnBothSides()
    {
        _bob = std::make_unique<Peer>(_dir->filePath(u"bob"_s), slowDisk);
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        FakePreferenceStore preferences;
        TransferController alice(_alice->service, preferences, _alice->paths);
        TransferController bob(_bob->service, preferences, _bob->paths);
        alice.init(link.first);
        bob.init(link.second);

        alice.sendFiles({ _file(u"big.bin"_s, 16 * MiB), _file(u"small.bin"_s, 1000) });
        QTRY_COMPARE(alice.messages().size(), 1);
        alice.setInputText(u"oops, wrong file"_s);
        alice.sendText();

        const QModelIndex typed = alice.messageModel()->index(alice.messages().indexOf(u"oops, wrong file"_s));
        // Only the WebSocket link holds the sender back while the receiver's disk lags; the in-memory one may have
        // taken both files by now, and then the text follows them, in both transcripts alike.
        QFETCH_GLOBAL(bool, webSocket);
        if (webSocket)
            QVERIFY(typed.data(TranscriptModel::IsPendingRole).toBool());
        const QStringList expected = typed.row() == 1
            ? QStringList { u"big.bin"_s, u"oops, wrong file"_s, u"small.bin"_s }
            : QStringList { u"big.bin"_s, u"small.bin"_s, u"oops, wrong file"_s };
        const auto stripped = [](QStringList lines) {
            for (QString &line : lines)
                line.remove(u"📤 "_s).remove(u"📥 "_s).remove(u" sent"_s).remove(u" received"_s);
            return lines;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stripped(bob.messages()), expected, 60000);
        QTRY_COMPARE(stripped(alice.messages()), expected);
        QVERIFY(!typed.data(TranscriptModel::IsPendingRole).toBool());
    }

    void cancellingAWaitingFileDropsItAlone_data()
    {
        QTest::addColumn<int>("waiting"); // small files behind the first
        QTest::addColumn<int>("cancelled"); // the index among them of the one cancelled
        QTest::newRow("right behind the file in flight") << 3 << 0;
        QTest::newRow("far behind it") << 40 << 36;
    }
    // A waiting file leaves the queue without touching the link: the peer never hears of it and the rest go on, whole.
    void cancellingAWaitingFileDropsItAlone()
    {
        QFETCH(int, waiting);
        QFETCH(int, cancelled);
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        _alice->service.connect(link.first);
        _bob->service.connect(link.second);
        // Larger than what the sender hands the link ahead of the network, so the files behind it wait.
        QStringList files { _file(u"first.bin"_s, FrameSender::maxBytesInFlight + MiB / 2) };
        for (int i = 0; i < waiting; ++i)
            files << _file(u"waiting-%1.bin"_s.arg(i), 10 + i, i);

        QFuture<void> sent = _alice->service.sendFiles(files);
        // The rows, published before the event loop runs again: the first file is still in flight, so every other file
        // is still waiting.
        _alice->service.publishPending();
        const FileEntryPtr dropped = startedFile(*_alice, 1 + cancelled);
        QVERIFY(dropped);
        QCOMPARE(dropped->state, FileState::Waiting);
        _alice->service.cancel(dropped);

        QVERIFY(waitForFuture(sent, 60000));
        QVERIFY(!futureFailed(sent));
        const QString droppedPath = files.takeAt(1 + cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), files.size(), 60000);
        const QList<FileEntry> received = arrivedFiles(*_bob);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(received.at(i).name, QFileInfo(files.at(i)).fileName());
            QCOMPARE(fileSha256(received.at(i).path), fileSha256(files.at(i)));
        }
        QCOMPARE(dropped->path, droppedPath);
        QCOMPARE(dropped->state, FileState::Cancelled);
        QVERIFY(!dropped->endedByPeer);
        QVERIFY(!link.first->isCompleted());
    }

    // Many files picked at once are handed to the link a budget's worth at a time, dozens of small ones together: each
    // arrives whole and in the order picked, a large one among them included, and one that cannot be read fails alone.
    void manyFilesPickedAtOnceArriveWholeInOrder()
    {
        const LinkEnds link = _link();
        QVERIFY(link.isUp());
        _alice->service.connect(link.first);
        _bob->service.connect(link.second);
        QStringList files;
        for (int i = 0; i < 100; ++i)
            files << _file(u"file-%1.bin"_s.arg(i), i == 10 ? 3 * MiB + 5 : i * 97, i);
        const QString unreadable = files.at(50);
        QVERIFY(QFile::remove(unreadable));

        QFuture<void> sent = _alice->service.sendFiles(files);
        QVERIFY(waitForFuture(sent, 60000));
        QVERIFY(futureFailed(sent));
        files.removeOne(unreadable);
        QTRY_COMPARE_WITH_TIMEOUT(_bob->outcomes.size(), files.size(), 60000);
        const QList<FileEntry> received = arrivedFiles(*_bob);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(received.at(i).name, QFileInfo(files.at(i)).fileName());
            QCOMPARE(fileSha256(received.at(i).path), fileSha256(files.at(i)));
        }
        QCOMPARE(startedFile(*_alice, 50)->state, FileState::Failed);
        QVERIFY(!link.first->isCompleted());
    }

    void cancellingTheFileInFlightEndsTheLinkAndKeepsNothing_data()
    {
        QTest::addColumn<bool>("senderCancels");
        QTest::newRow("sender cancels") << true;
        QTest::newRow("receiver cancels") << false;
    }

    // The body cannot stop halfway, so a cancel ends the link; both ends show the file cancelled, each knowing who
    // did it, and the receiver keeps no part of it.
    void cancellingTheFileInFlightEndsTheLinkAndKeepsNothing()
    {
        QFETCH_GLOBAL(bool, webSocket);
        QFETCH(bool, senderCancels);
        if (senderCancels && !webSocket)
            QSKIP("the in-memory link takes a whole file at once, so its sender has no file in flight for long");
        const LinkEnds link = _serviceLinkToSlowBob();
        QVERIFY(link.isUp());
        QSignalSpy aliceEnded(link.first.get(), &PeerLink::completed);
        QSignalSpy bobEnded(link.second.get(), &PeerLink::completed);

        _alice->service.sendFile(_file(u"big.bin"_s, 64 * MiB));
        QTRY_VERIFY(startedFile(*_bob));
        const FileEntryPtr atAlice = startedFile(*_alice);
        const FileEntryPtr atBob = startedFile(*_bob);
        QTRY_VERIFY(atBob->bytesDone > 0);
        // The in-memory link takes the whole file at once, whatever the receiver's disk.
        if (webSocket)
            QCOMPARE(atAlice->state, FileState::Moving);
        if (senderCancels)
            _alice->service.cancel(atAlice);
        else
            _bob->service.cancel(atBob);

        QTRY_COMPARE_WITH_TIMEOUT(atAlice->state, FileState::Cancelled, 30000);
        // On the in-memory link the whole file left the sender before the receiver cancelled, as it does for a sender
        // whose last blocks still wait in the kernel's buffers: it learns all the same that the peer did not take it.
        QTRY_COMPARE_WITH_TIMEOUT(atBob->state, FileState::Cancelled, 30000);
        QCOMPARE(atAlice->endedByPeer, !senderCancels);
        QCOMPARE(atBob->endedByPeer, senderCancels);
        QVERIFY(waitForFuture(_bob->service.receivedAll(), 30000));
        QCOMPARE(entriesOf(*_bob->paths.temporary), QStringList());
        QTRY_COMPARE(aliceEnded.size(), 1);
        QTRY_COMPARE(bobEnded.size(), 1);
        QSignalSpy &peerEnded = senderCancels ? bobEnded : aliceEnded;
        QCOMPARE(peerEnded.at(0).at(0).value<PeerLink::Completion>(), PeerLink::Completion::Cancelled);
        QCOMPARE(_bob->outcomes.size(), 0);
    }

    // A link that ends under a file for another reason (here the sending side goes away) is not a cancel: the file
    // shows as failed, and nothing partial is kept.
    void aLinkEndingUnderAFileFailsItRatherThanCancelling()
    {
        QFETCH_GLOBAL(bool, webSocket);
        if (!webSocket)
            QSKIP("the in-memory link takes a whole file at once, so it has arrived before its sender goes");
        const LinkEnds link = _serviceLinkToSlowBob();
        QVERIFY(link.isUp());

        _alice->service.sendFile(_file(u"big.bin"_s, 64 * MiB));
        QTRY_VERIFY(startedFile(*_bob) && startedFile(*_bob)->bytesDone > 0);
        _alice.reset();

        const FileEntryPtr atBob = startedFile(*_bob);
        QTRY_COMPARE_WITH_TIMEOUT(atBob->state, FileState::Failed, 30000);
        QVERIFY(!atBob->endedByPeer);
        QVERIFY(waitForFuture(_bob->service.receivedAll(), 30000));
        QCOMPARE(entriesOf(*_bob->paths.temporary), QStringList());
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
            (QStringList { u"file:%1:received"_s.arg(name), u"file:%1:received"_s.arg(name), u"text:after"_s }));
        const QStringList expectedNames { name, stem + u" (1).txt"_s };
        const QDir temporary(*_bob->paths.temporary);
        QCOMPARE(temporary.entryList(QDir::Files | QDir::Hidden).size(), 2);
        QStringList savedNames;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(fileSha256(temporary.filePath(expectedNames.at(i))), contents.at(i));
            const FileEntryPtr entry = std::get<FileEvent>(_bob->event(i)).entry;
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

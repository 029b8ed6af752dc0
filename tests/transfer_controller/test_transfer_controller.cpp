/*
 * Exercises a real transfer controller on a real transfer service, with fake directories, dialogs
 * and settings around them. The controller holds one end of an in-memory link, and a frame capture
 * reads what reaches the other. Received files mostly skip the wire: a test writes the file itself
 * and emits the service's event. The controller lists an event before the emit returns, whereas
 * auto-save copies, link delivery and link endings finish later, so tests check the first at once
 * and wait for the others. Stored settings have to be in place before the controller is made.
 */
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "support/async_wait.h"
#include "support/long_file_names.h"
#include "support/loopback_link_pair.h"
#include "support/transfer_frame_capture.h"
#include "support/transfer_platform_fakes.h"
#include "support/transfer_stream_bytes.h"
#include "wire/transfer_frames.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Sorted by name, so results compare directly with a literal list. Hidden files count too, so a
// partial copy left under a dot name would make a comparison fail.
QStringList filesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Every test function and every data row runs between init() and cleanup(), so none sees the
// files, settings or link of another. The controller is a local of the test and is therefore
// destroyed before the fixture it refers to.
class TransferControllerTest : public QObject {
    Q_OBJECT

private:
    // A controller bound to one end of a link, with its own directories and a store that outlives it.
    struct Fixture {
        // The members are built before this body runs, so the service is constructed over a path
        // provider whose directories are still unset. A test may likewise change or reset a
        // directory afterwards, before it makes the controller.
        explicit Fixture(const QTemporaryDir &root)
        {
            for (const char *name : { "tmp", "downloads", "documents" })
                QDir(root.path()).mkpath(QString::fromLatin1(name));
            paths.temporary = root.filePath(u"tmp"_s);
            paths.downloads = root.filePath(u"downloads"_s);
            paths.documents = root.filePath(u"documents"_s);
        }

        // Declaration order matters from here on: the fakes and the slow-disk flag come before the
        // service that is given them, and the link before the capture that listens on it.
        // Destruction runs in reverse, so the service goes while what it refers to still exists.
        FakePathProvider paths;
        FakeFilePicker picker;
        FakeFileSelector selector;
        FakePreferenceStore preferences;
        // Set: every piece of a received file waits a little before it is written, as on a disk slower than the link.
        std::atomic<bool> slowDisk = false;
        // The hook runs where received pieces are written while the test thread sets the flag,
        // which is why the flag is atomic.
        TransferService service { paths, picker, selector, [this](qsizetype) {
                                     if (slowDisk)
                                         QThread::msleep(2);
                                 } };
        LoopbackLinkPair link;
        TransferFrameCapture wire { *link.second };

        // Calling this again stands for the next screen: the new controller shares the service and
        // the settings store with the earlier one, but has its own transcript and file list.
        std::unique_ptr<TransferController> makeController()
        {
            auto controller = std::make_unique<TransferController>(service, preferences, paths);
            controller->init(link.first);
            return controller;
        }

        // A file the receive worker would have written (as `storedName`, by default the name's last component), and
        // the event announcing it.
        FileEntryPtr receive(const QString &name, const QString &content = u"content"_s, QString storedName = {})
        {
            // The name may carry directories, as a peer could send them, but the file itself stays
            // in the temporary directory: "../../outside/b.txt" is stored as "b.txt".
            if (storedName.isEmpty())
                storedName = QFileInfo(name).fileName();
            const QString path = *paths.temporary + u'/' + storedName;
            QFile file(path);
            // QVERIFY returns without a value and so cannot be used in a function that returns an
            // entry; a failed write ends the whole run instead.
            if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0)
                qFatal("cannot write %s", qPrintable(path));
            // Closing flushes the content, so a copy started by the event below reads the complete
            // file.
            file.close();
            // The entry keeps the name exactly as given, even where the stored file is called
            // something else. It is shared with the controller, so the caller sees a later save
            // through its path and isSaved.
            auto entry = std::make_shared<FileEntry>(FileEntry { name, path, false, false });
            Q_EMIT service.transferEvent(FileEvent { entry });
            return entry;
        }
    };

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Fixture> _fixture;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _fixture = std::make_unique<Fixture>(*_dir);
    }
    void cleanup()
    {
        // The fixture goes first, so the service and link are gone before the directory they work
        // in is deleted.
        _fixture.reset();
        _dir.reset();
    }

    void blankInputSendsNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << u"   "_s;
        QTest::newRow("tabs and newline") << u"\t \n"_s;
    }
    void blankInputSendsNothing()
    {
        QFETCH(QString, input);
        auto controller = _fixture->makeController();
        controller->setInputText(input);

        controller->sendText();

        // Messages cross the link from the event loop, so a wrongly sent one would show up only
        // after the loop has run. Without this wait the count below would be zero in any case.
        QTest::qWait(20);
        QCOMPARE(_fixture->wire.messageCount, 0);
        QCOMPARE(controller->messages(), QStringList());
        // Blank input is left in the field as typed, unlike text that was sent, which clears it.
        QCOMPARE(controller->inputText(), input);
    }

    void sentTextIsTrimmedRecordedAndCleared()
    {
        auto controller = _fixture->makeController();
        controller->setInputText(u"  Привет 👋  "_s);

        controller->sendText();

        QCOMPARE(controller->messages(), QStringList { u"Привет 👋"_s });
        QCOMPARE(controller->inputText(), QString());
        QCOMPARE(controller->messageModel()->rowCount(), 1);
        QCOMPARE(controller->messageModel()->index(0).data(TranscriptModel::TextRole).toString(), u"Привет 👋"_s);
        // The transcript above is filled within sendText(), but the frame needs a turn of the
        // event loop to arrive, hence the retrying check.
        QTRY_COMPARE(_fixture->wire.frames.size(), 1);
        QCOMPARE(_fixture->wire.frames.at(0).field("text"), u"Привет 👋"_s);
    }

    void receivedTextIsKeptExactly()
    {
        auto controller = _fixture->makeController();
        QSignalSpy inserted(controller->messageModel(), &QAbstractItemModel::rowsInserted);

        Q_EMIT _fixture->service.transferEvent(TextEvent { u"  as it came \n"_s });

        // Outer spaces and the line break stay, since trimming applies to text typed here and not
        // to text from the peer.
        QCOMPARE(controller->messages(), QStringList { u"  as it came \n"_s });
        QCOMPARE(inserted.size(), 1);
    }

    void sentFileIsListedAfterItsLastBlock()
    {
        auto controller = _fixture->makeController();
        const QString path = _dir->filePath(u"report.pdf"_s);
        writePatternFile(path, 3 * 1024 * 1024);
        // The fake dialog answers with this value, so it has to be set before pickFiles() opens
        // it.
        _fixture->picker.picked = QStringList { path };

        QVERIFY(waitForFuture(controller->pickFiles()));

        // The row is listed from the pick on; its line says sent once the last block is out, and the frame is whole
        // on the wire soon after.
        QTRY_COMPARE(controller->messages(), QStringList { u"📤 report.pdf sent"_s });
        QTRY_COMPARE(_fixture->wire.frames.size(), 1);
        QCOMPARE(controller->files().size(), 1);
        const FileEntryPtr entry = controller->files().at(0);
        QCOMPARE(entry->name, u"report.pdf"_s);
        QCOMPARE(entry->path, path);
        QVERIFY(entry->isSent);
        QVERIFY(!entry->isSaved);
        // Checked again now that the whole frame has arrived: finishing the transfer rewrites the
        // one line and adds no second.
        QCOMPARE(controller->messages(), QStringList { u"📤 report.pdf sent"_s });
        const QModelIndex row = controller->fileModel()->index(0);
        QCOMPARE(row.data(FileListModel::NameRole).toString(), u"report.pdf"_s);
        QCOMPARE(row.data(FileListModel::IsSentRole).toBool(), true);
    }

    void receivedFile_data()
    {
        QTest::addColumn<bool>("autoSave");
        QTest::newRow("auto-save off") << false;
        QTest::newRow("auto-save on") << true;
    }
    void receivedFile()
    {
        QFETCH(bool, autoSave);
        _fixture->preferences.values.insert(TransferController::autoSaveKey, autoSave);
        auto controller = _fixture->makeController();
        QSignalSpy changed(controller->fileModel(), &QAbstractItemModel::dataChanged);

        const FileEntryPtr entry = _fixture->receive(u"a.txt"_s, u"bytes of a"_s);
        // Copied now because a successful auto-save points the entry's path at the saved file.
        const QString temporaryPath = entry->path;

        QCOMPARE(controller->files(), QList<FileEntryPtr> { entry });
        QCOMPARE(controller->messages(), QStringList { u"📥 a.txt received"_s });
        const QString saved = *_fixture->paths.downloads + u"/a.txt"_s;
        if (autoSave) {
            QTRY_VERIFY(entry->isSaved);
            QCOMPARE(entry->path, saved);
            QCOMPARE(fileSha256(saved), fileSha256(temporaryPath));
            // Saving refreshes the entry's own row, once; the spy was connected before the file
            // arrived, so an extra refresh would be counted.
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        } else {
            // Nothing signals that no copy was made, so the test gives an unwanted one time to
            // appear before looking.
            QTest::qWait(50);
            QVERIFY(!entry->isSaved);
            QCOMPARE(entry->path, temporaryPath);
            QCOMPARE(filesIn(*_fixture->paths.downloads), QStringList());
        }
        // Saving copies and does not move: the received file stays in the temporary directory with
        // auto-save on or off.
        QVERIFY(QFileInfo::exists(temporaryPath));
    }

    void autoSaveKeepsExistingFiles()
    {
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();
        const QString downloads = *_fixture->paths.downloads;
        writePatternFile(downloads + u"/a.txt"_s, 10, 9);
        const QByteArray original = fileSha256(downloads + u"/a.txt"_s);

        const FileEntryPtr first = _fixture->receive(u"a.txt"_s, u"first"_s);
        QTRY_VERIFY(first->isSaved);
        // Sent only after the first is saved, so the numbers are predictable: "a.txt" is taken by
        // the old file, the first arrival gets "a (1).txt" and the second "a (2).txt".
        const FileEntryPtr second = _fixture->receive(u"a.txt"_s, u"second"_s);
        QTRY_VERIFY(second->isSaved);

        QCOMPARE(first->path, downloads + u"/a (1).txt"_s);
        QCOMPARE(second->path, downloads + u"/a (2).txt"_s);
        QCOMPARE(fileSha256(downloads + u"/a.txt"_s), original);
        // The numbered names sort first because a space comes before a dot.
        QCOMPARE(filesIn(downloads), (QStringList { u"a (1).txt"_s, u"a (2).txt"_s, u"a.txt"_s }));
    }

    // A link planted at the target name, dangling or not, is never written through: the copy takes the next name.
    void autoSaveNeverWritesThroughALink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling link") << true;
        QTest::newRow("link to a file") << false;
    }
    void autoSaveNeverWritesThroughALink()
    {
        QFETCH(bool, dangling);
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();
        const QString downloads = *_fixture->paths.downloads;
        const QString outside = _dir->filePath(u"outside.txt"_s);
        // Without this file the link dangles. QFileInfo::exists follows links and reports a
        // dangling one as missing, so a plain existence check would take the name for free, and
        // opening it for writing would create the file outside.
        if (!dangling)
            writePatternFile(outside, 10, 9);
        QVERIFY(QFile::link(outside, downloads + u"/a.txt"_s));

        const FileEntryPtr entry = _fixture->receive(u"a.txt"_s, u"received"_s);

        QTRY_VERIFY(entry->isSaved);
        QCOMPARE(entry->path, downloads + u"/a (1).txt"_s);
        QCOMPARE(fileSha256(entry->path), fileSha256(*_fixture->paths.temporary + u"/a.txt"_s));
        QVERIFY(QFileInfo(downloads + u"/a.txt"_s).isSymLink());
        // Neither target was touched: the missing one was not created, and the existing one still
        // has its 10 bytes, where the received content has 8.
        if (dangling)
            QVERIFY(!QFileInfo::exists(outside));
        else
            QCOMPARE(QFileInfo(outside).size(), 10);
    }

    // Files of one name that arrive together are copied at the same time; each gets a name of its own and none
    // replaces another.
    void sameNamesArrivingTogetherAreAllKept()
    {
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();
        const QString downloads = *_fixture->paths.downloads;
        QList<FileEntryPtr> entries;
        for (int i = 0; i < 3; ++i) {
            const QString stored = u"arrival-%1"_s.arg(i);
            // Each file has its own seed and so its own content, which lets the end of the test
            // tell whether one copy replaced another. The size gives the copies time to overlap.
            writePatternFile(*_fixture->paths.temporary + u'/' + stored, 512 * 1024, i);
            entries.append(std::make_shared<FileEntry>(
                FileEntry { u"same.bin"_s, *_fixture->paths.temporary + u'/' + stored, false, false }));
        }
        QList<QByteArray> contents;
        for (const FileEntryPtr &entry : std::as_const(entries)) {
            // Hashed before the event, while the path still leads to the temporary file. The
            // events follow one another without a return to the event loop.
            contents.append(fileSha256(entry->path));
            Q_EMIT _fixture->service.transferEvent(FileEvent { entry });
        }

        QTRY_VERIFY(std::all_of(entries.begin(), entries.end(), [](const FileEntryPtr &e) { return e->isSaved; }));
        QCOMPARE(filesIn(downloads), (QStringList { u"same (1).bin"_s, u"same (2).bin"_s, u"same.bin"_s }));
        // Which arrival gets which number is not fixed, so each file is checked through its own
        // entry and not by an expected name.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fileSha256(entries.at(i)->path), contents.at(i));
    }

    // Names at and over the file system's 255-byte limit are saved, and saved again under a number, with the stem
    // shortened at whole characters as far as the name must fit.
    void autoSaveOfLongNames_data() { addLongFileNameRows(); }
    void autoSaveOfLongNames()
    {
        QFETCH(QString, name);
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();

        // Stored under a short name, since the announced one can be longer than the file system
        // allows for the temporary file too.
        const FileEntryPtr first = _fixture->receive(name, u"first"_s, u"first"_s);
        QTRY_VERIFY(first->isSaved);
        const FileEntryPtr second = _fixture->receive(name, u"second"_s, u"second"_s);
        QTRY_VERIFY(second->isSaved);

        // The copy lies directly in the downloads directory, so shortening the name has not turned
        // part of it into a subdirectory.
        QCOMPARE(QFileInfo(first->path).absolutePath(), QFileInfo(*_fixture->paths.downloads).absoluteFilePath());
        QVERIFY2(isFittedName(QFileInfo(first->path).fileName(), name, 0), qPrintable(first->path));
        QVERIFY2(isFittedName(QFileInfo(second->path).fileName(), name, 1), qPrintable(second->path));
        QCOMPARE(fileSha256(second->path), fileSha256(*_fixture->paths.temporary + u"/second"_s));
    }

    void autoSaveUsesOnlyTheLastNameComponent()
    {
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();

        const FileEntryPtr entry = _fixture->receive(u"../../outside/b.txt"_s);

        QTRY_VERIFY(entry->isSaved);
        QCOMPARE(entry->path, *_fixture->paths.downloads + u"/b.txt"_s);
        // The fixture's three directories are still the only entries of the root, so the "outside"
        // part of the name created nothing there.
        QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList { u"documents"_s, u"downloads"_s, u"tmp"_s }));
    }

    void autoSaveFallsBackToDocuments()
    {
        // An unset directory is reported as missing, which leaves documents as the place to save.
        _fixture->paths.downloads.reset();
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();

        const FileEntryPtr entry = _fixture->receive(u"c.txt"_s);

        QTRY_VERIFY(entry->isSaved);
        QCOMPARE(entry->path, *_fixture->paths.documents + u"/c.txt"_s);
    }

    void failedAutoSaveLeavesEntryAsItWas()
    {
        _fixture->preferences.values.insert(TransferController::autoSaveKey, true);
        auto controller = _fixture->makeController();
        // This file is never written, so the copy has no source to read and must fail.
        const QString vanished = *_fixture->paths.temporary + u"/d.txt"_s;
        auto entry = std::make_shared<FileEntry>(FileEntry { u"d.txt"_s, vanished, false, false });
        Q_EMIT _fixture->service.transferEvent(FileEvent { entry });
        // A good file right after the bad one shows that a failed save does not stop later ones.
        const FileEntryPtr next = _fixture->receive(u"e.txt"_s);

        QTRY_VERIFY(next->isSaved);
        QVERIFY(!entry->isSaved);
        QCOMPARE(entry->path, vanished);
        QCOMPARE(filesIn(*_fixture->paths.downloads), QStringList { u"e.txt"_s });
        // Both arrivals have their line in the transcript; failing to save a file does not take
        // back that it was received.
        QCOMPARE(controller->messages().size(), 2);
    }

    void autoSaveSettingPersists()
    {
        auto first = _fixture->makeController();
        QVERIFY(!first->autoSaveEnabled());

        QVERIFY(!futureFailed(first->toggleAutoSave()));

        QVERIFY(first->autoSaveEnabled());
        QCOMPARE(_fixture->preferences.values.value(TransferController::autoSaveKey), QVariant(true));
        first->dispose();
        auto second = _fixture->makeController();
        QVERIFY(second->autoSaveEnabled());
        // The setting is all that carries over; messages and files belong to one controller and
        // start empty.
        QCOMPARE(second->messages(), QStringList());
        QCOMPARE(second->files(), QList<FileEntryPtr>());
    }

    void refusedWriteKeepsTheFlag()
    {
        auto controller = _fixture->makeController();
        // Refused only after the controller has been made, so it starts normally with the flag off
        // and the toggle is what fails.
        _fixture->preferences.refuseWrites = true;
        QSignalSpy flagChanged(controller.get(), &TransferController::autoSaveEnabledChanged);

        QVERIFY(futureFailed(controller->toggleAutoSave()));

        QVERIFY(!controller->autoSaveEnabled());
        // The flag does not flip on and back either: a change that could not be stored is never
        // announced.
        QCOMPARE(flagChanged.size(), 0);
    }

    void unusableStoredSettingMeansOff_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("unreadable");
        // QVariant::toBool() would turn both this text and the number below into true, so these
        // rows require the stored value to be a real bool.
        QTest::newRow("text") << QVariant(u"true"_s) << false;
        QTest::newRow("number") << QVariant(1) << false;
        // The value itself would switch auto-save on; it is the failed read that has to leave it
        // off.
        QTest::newRow("unreadable store") << QVariant(true) << true;
    }
    void unusableStoredSettingMeansOff()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, unreadable);
        _fixture->preferences.values.insert(TransferController::autoSaveKey, stored);
        _fixture->preferences.unreadable = unreadable;

        QVERIFY(!_fixture->makeController()->autoSaveEnabled());
    }

    void closedWhenTheLinkEndsHoweverItEnds_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<PeerLink::Completion>("ending");
        QTest::newRow("peer closes") << false << PeerLink::Completion::Normal;
        QTest::newRow("connection breaks") << true << PeerLink::Completion::Error;
    }
    void closedWhenTheLinkEndsHoweverItEnds()
    {
        QFETCH(bool, broken);
        QFETCH(PeerLink::Completion, ending);
        auto controller = _fixture->makeController();
        QSignalSpy completed(_fixture->link.first.get(), &PeerLink::completed);

        if (broken)
            _fixture->link.second->breakConnection();
        else
            _fixture->link.second->close();

        QTRY_COMPARE(completed.size(), 1);
        // The link's end alone does not close the controller: it waits until the service has dealt
        // with everything that arrived before.
        QVERIFY(waitForFuture(_fixture->service.receivedAll()));
        QTRY_VERIFY(controller->isClosed());
        QCOMPARE(controller->ending(), ending);
    }

    // The peer closes right after a file the disk is still writing: the file is listed before the screen is told
    // that the link has ended.
    void closedOnlyAfterEverythingReceivedIsListed()
    {
        auto controller = _fixture->makeController();
        _fixture->slowDisk = true;
        const QByteArray body(2 * 1024 * 1024, 'b');
        // The head adds a few bytes to the 2 MiB body, so cutting at 64 KiB gives 32 full messages
        // and a last one as short as the head.
        const QByteArray frame = fileFrameHead(u"late.bin"_s, body.size()).bytes() + body;
        for (const QByteArray &message : messagesOf(frame, 64 * 1024))
            _fixture->link.second->sendBinaryMessage(message);
        // The close queues behind the messages, so the other end completes after the last of them
        // arrived, with the slowed writes still catching up.
        _fixture->link.second->close();
        QStringList messagesWhenClosed;
        // The transcript is copied at the moment of the signal, because looking at it later could
        // not show which came first. Connecting after the sends misses nothing, as delivery waits
        // for the event loop.
        connect(controller.get(), &TransferController::isClosedChanged, this,
            [&] { messagesWhenClosed = controller->messages(); });

        // The slowed writes can outlast the default five seconds of the retrying checks.
        QTRY_VERIFY_WITH_TIMEOUT(controller->isClosed(), 20000);
        QCOMPARE(messagesWhenClosed, QStringList { u"📥 late.bin received"_s });
        QCOMPARE(controller->files().size(), 1);
        QCOMPARE(QFileInfo(controller->files().at(0)->path).size(), body.size());
    }

    void disposeClosesTheLinkAndIgnoresLaterEvents()
    {
        auto controller = _fixture->makeController();
        QSignalSpy peerEnded(_fixture->link.second.get(), &PeerLink::completed);

        controller->dispose();
        Q_EMIT _fixture->service.transferEvent(TextEvent { u"late"_s });

        QTRY_COMPARE(peerEnded.size(), 1);
        QCOMPARE(controller->messages(), QStringList());
        // The link's end comes after dispose, when the service may already serve the next screen's link: this
        // controller takes no notice of it.
        QTRY_VERIFY(_fixture->link.first->isCompleted());
        // Once the link has completed and the service has finished receiving, a controller still
        // listening would have been told of the end, which makes the check below meaningful.
        QVERIFY(waitForFuture(_fixture->service.receivedAll()));
        QVERIFY(!controller->isClosed());
    }

    void downloadRefreshesTheRow()
    {
        auto controller = _fixture->makeController();
        const FileEntryPtr entry = _fixture->receive(u"photo.png"_s);
        // Chosen without an extension; the saved file takes it from the received name, so "mine"
        // for "photo.png" becomes "mine.png".
        _fixture->selector.chosen = _dir->filePath(u"mine"_s);
        // Connected after the file was listed and with auto-save off, so the one change counted
        // below comes from the download.
        QSignalSpy changed(controller->fileModel(), &QAbstractItemModel::dataChanged);

        QFuture<void> saved = controller->download(entry);

        QVERIFY(waitForFuture(saved));
        QVERIFY(!futureFailed(saved));
        QCOMPARE(changed.size(), 1);
        const QModelIndex row = controller->fileModel()->index(0);
        QCOMPARE(row.data(FileListModel::PathRole).toString(), _dir->filePath(u"mine.png"_s));
        QCOMPARE(row.data(FileListModel::IsSavedRole).toBool(), true);
    }
};

// Runs on a QCoreApplication, which needs no display but provides the event loop that link
// delivery and the waits depend on.
QTEST_GUILESS_MAIN(TransferControllerTest)
#include "test_transfer_controller.moc"

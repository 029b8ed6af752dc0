/*
 * Runs a TransferService in-process against a loopback link and checks what its callers, the far
 * end and the disk see. In the link tests the service is connected to `pair.first`, while
 * `pair.second` is the remote peer: a TransferFrameCapture reads outgoing frames there, or the
 * test feeds a raw stream into it. The save tests need no link; they drive download() with a
 * scripted file dialog. Results arrive through the event loop, so a test waits on a future or with
 * QTRY macros before it compares, and attaches its captures and spies before the traffic they must
 * see.
 */
#include "features/transfer_screen/application/transfer_service.h"
#include "support/async_wait.h"
#include "support/loopback_link_pair.h"
#include "support/transfer_frame_capture.h"
#include "support/transfer_service_peer.h"
#include "support/transfer_stream_bytes.h"
#include "wire/transfer_frames.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One side of a link, with its temporary directory under `root`.
struct Side : TransferServicePeer {
    // Tests pass the path of `_dir` as `root`, so the peer's directory sits beside the files made
    // by _file() and goes away with them in cleanup().
    explicit Side(const QString &root, BodyWriteHook beforeBodyWrite = {})
        : TransferServicePeer(root + u"/tmp"_s, std::move(beforeBodyWrite))
    { }
};

// A disk much slower than the link, so the receive worker is still busy when the link ends.
void slowDisk(qsizetype)
{
    // The pause is per write call and ignores the byte count, so the total delay grows with the
    // number of body writes.
    QThread::msleep(5);
}

// Every entry of `directory`, hidden ones included.
QStringList entriesOf(const QString &directory)
{
    // QDir::System matters on Unix: without it a dangling link or a special file would be missing
    // from the list, and a leftover could go unnoticed.
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Turns a received event into one comparable line. The file is hashed when this is called, so a
// matching line also proves that the stored file is still there and whole.
QString describe(const TransferEvent &event)
{
    if (const auto *text = std::get_if<TextEvent>(&event))
        return u"text:"_s + text->text;
    // std::get throws for any other kind of event, so this may be called only on events already
    // narrowed to texts and files.
    const FileEntry &entry = *std::get<FileEvent>(event).entry;
    // The two-argument arg() substitutes in one pass, so a file name that itself contains "%2" is
    // left as it is.
    return u"file:%1:%2"_s.arg(entry.name, QString::fromLatin1(fileSha256(entry.path).toHex()));
}

} // namespace

// Qt Test runs the private slots as tests, once per row where a `_data` slot fills a table. init()
// and cleanup() surround each row, so rows share no files.
class TransferServiceTest : public QObject {
    Q_OBJECT

private:
    // Makes a source file directly in the test's directory. Tests that compare two files give them
    // different seeds or sizes, so that a mix-up shows in the hash.
    QString _file(const QString &name, qint64 size, int seed = 0)
    {
        const QString path = _dir->filePath(name);
        writePatternFile(path, size, seed);
        return path;
    }

    // Set only between init() and cleanup(). The Side of a test is a local variable, so its
    // service is destroyed before this directory is removed.
    std::unique_ptr<QTemporaryDir> _dir;

private Q_SLOTS:
    // Sends QStandardPaths locations to Qt's test directories, so a run does not touch the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { _dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { _dir.reset(); }

    void textFrameOnTheWire_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("header");
        // The expected bytes fix the member order and the absence of spaces. The members and
        // quotes around the text take 25 bytes, so "hi" makes a 27-byte header.
        QTest::newRow("ascii") << u"hi"_s << "{\"type\":\"text\",\"text\":\"hi\"}"_ba;
        QTest::newRow("cyrillic and emoji") << u"Привет 😀"_s << "{\"type\":\"text\",\"text\":\"Привет 😀\"}"_ba;
        QTest::newRow("escapes") << u"a\"b\nc"_s << "{\"type\":\"text\",\"text\":\"a\\\"b\\nc\"}"_ba;
    }
    void textFrameOnTheWire()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, header);
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);

        side.service.sendText(text);

        QTRY_COMPARE(wire.messageCount, 2);
        const QByteArray length = wire.firstMessages.at(0);
        // Builds the 4-byte big-endian length from hex digits: 27 becomes "1b", is padded to
        // "0000001b" and decodes to 00 00 00 1b. Without the padding fewer than four bytes would
        // come out.
        QCOMPARE(length, QByteArray::fromHex(QByteArray::number(header.size(), 16).rightJustified(8, '0')));
        QCOMPARE(wire.firstMessages.at(1), header);
        // A text that was sent produces no outcome on the sender's own side.
        QCOMPARE(side.outcomes.size(), 0);
    }

    // A reader refuses a header this long and stops reading the link, so the text is dropped here instead.
    void overlongTextIsNotSent()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);

        // The letters alone reach the limit, so the JSON around them pushes the header past it.
        side.service.sendText(QString(qsizetype(maxHeaderLength), u'a'));
        // Shows that the drop is confined to one text: the link stays usable, and this frame is
        // the first to arrive.
        side.service.sendText(u"next"_s);

        QTRY_COMPARE(wire.frames.size(), 1);
        QCOMPARE(wire.frames.at(0).field("text"), u"next"_s);
    }

    void emptyFileIsHeaderOnly()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        const QString path = _file(u"empty.bin"_s, 0);

        QVERIFY(waitForFuture(side.service.sendFile(path)));

        QTRY_COMPARE(side.outcomes.size(), 1);
        // The length and the header are the only messages; no empty body message follows them.
        QCOMPARE(wire.messageCount, 2);
        QCOMPARE(wire.firstMessages.at(1), "{\"type\":\"file\",\"name\":\"empty.bin\",\"size\":0}"_ba);
        const FileEntry entry = side.fileAt(0);
        QCOMPARE(entry.name, u"empty.bin"_s);
        // The entry of a sent file points at the user's original, not at a copy.
        QCOMPARE(entry.path, path);
        QVERIFY(entry.isSent);
        QVERIFY(!entry.isSaved);
    }

    // Blocks are read only while the link has room, and the sent event comes once the last one is handed over.
    void sentEventFollowsLastBlock()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        // Larger than the 5 MiB bound checked below, so the sender has to pause, and 5 bytes past
        // a whole MiB, so that the end of the file is not on a round boundary.
        const qint64 size = 9 * MiB + 5;
        const QString path = _file(u"big.bin"_s, size);
        qint64 peakInFlight = 0;
        // Connected after the service got the link, so slots the service attached to this signal
        // in connect() run first, and the sample includes whatever they queued.
        connect(pair.first.get(), &PeerLink::bytesWritten, this,
            [&] { peakInFlight = std::max(peakInFlight, pair.first->bytesToWrite()); });
        // Bytes handed to the link (arrived or still queued in it) when the file's sent event came.
        qint64 bytesAtEvent = -1;
        // Adding arrived and queued bytes gives the amount handed over so far, wherever it is at
        // that moment. The initial -1 cannot be mistaken for a real count if no event comes.
        connect(&side.service, &TransferService::transferEvent, this, [&](const TransferEvent &event) {
            if (std::holds_alternative<FileEvent>(event))
                bytesAtEvent = wire.byteCount + pair.first->bytesToWrite();
        });

        side.service.sendFile(path);

        QTRY_COMPARE(side.outcomes.size(), 1);
        QCOMPARE(wire.frames.size(), 1);
        // Equality with the final total means that nothing more was handed to the link after the
        // event.
        QCOMPARE(bytesAtEvent, wire.byteCount);
        QCOMPARE(wire.frames.at(0).bodySize, size);
        QCOMPARE(wire.frames.at(0).bodySha256, fileSha256(path));
        // A sender that queued the whole file at once would peak near 9 MiB and fail here.
        QVERIFY2(peakInFlight <= 5 * MiB, QByteArray::number(peakInFlight));
    }

    void textWaitsBehindStreamingFile()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        const QString path = _file(u"large.bin"_s, 200 * MiB);

        // sendFile() returns while the file is still to be streamed, so the text below is queued
        // behind a frame in progress. It must not land inside the body, which the hash of frame 0
        // would show.
        QFuture<void> sent = side.service.sendFile(path);
        side.service.sendText(u"after"_s);

        QVERIFY(waitForFuture(sent, 60000));
        QTRY_COMPARE(wire.frames.size(), 2);
        QCOMPARE(wire.frames.at(0).field("type"), u"file"_s);
        QCOMPARE(wire.frames.at(0).bodySha256, fileSha256(path));
        QCOMPARE(wire.frames.at(1).field("text"), u"after"_s);
    }

    // Both rows start from a file of 20 MiB, the size known when the send begins.
    void fileChangingLengthEndsLink_data()
    {
        QTest::addColumn<qint64>("newSize");
        QTest::newRow("shrinks") << 5 * MiB;
        QTest::newRow("grows") << 21 * MiB;
    }
    // A frame's header states the body size before the body goes out, so a file that turns out
    // shorter or longer cannot be corrected within the stream. Ending the link keeps the peer from
    // taking other bytes for the body.
    void fileChangingLengthEndsLink()
    {
        QFETCH(qint64, newSize);
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        const QString path = _file(u"changing.bin"_s, 20 * MiB);
        QSignalSpy peerEnded(pair.second.get(), &PeerLink::completed);

        QFuture<void> sent = side.service.sendFile(path);
        side.service.sendText(u"queued behind"_s);
        // No event loop has run since sendFile(), so whatever the service does in response to link
        // events happens after the resize.
        QVERIFY(QFile::resize(path, newSize));

        QVERIFY(waitForFuture(sent));
        QVERIFY(futureFailed(sent));
        QTRY_COMPARE(peerEnded.size(), 1);
        // Covers the queued text as well: it must not follow a broken body.
        QVERIFY(wire.frames.isEmpty());
        QCOMPARE(side.outcomes.size(), 0);
        // The link is gone for later sends too, not just for the file that changed.
        QVERIFY(futureFailed(side.service.sendFile(_file(u"later.bin"_s, 1))));
    }

    // A file counts as sent once the link has written its last byte: handed over whole is not enough, since the link
    // can still end first.
    void aFileTheLinkHasNotWrittenIsNotSentAndFailsWithTheLink()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        // Held before the service gets the link, so no byte of the file can count as written.
        pair.first->holdWrites(true);
        side.service.connect(pair.first);

        QFuture<void> sent = side.service.sendFile(_file(u"small.bin"_s, 1000));
        // Runs the event loop long enough for the file to be handed to the link; an unfinished
        // future would prove little before that.
        QTest::qWait(100);
        QVERIFY(!sent.isFinished());
        pair.first->breakConnection();

        QVERIFY(waitForFuture(sent));
        QVERIFY(futureFailed(sent));
        QCOMPARE(side.outcomes.size(), 0);
    }

    void replacingLinkFailsSendInProgress()
    {
        Side side(_dir->path());
        LoopbackLinkPair first;
        LoopbackLinkPair second;
        TransferFrameCapture secondWire(*second.second);
        QSignalSpy firstEnded(first.second.get(), &PeerLink::completed);
        side.service.connect(first.first);

        QFuture<void> sent = side.service.sendFile(_file(u"big.bin"_s, 20 * MiB));
        // Connecting while the first link still carries a file replaces that link: its far end
        // sees it complete, and the send fails instead of resuming on the new link.
        side.service.connect(second.first);
        side.service.sendText(u"new link"_s);

        QVERIFY(waitForFuture(sent));
        QVERIFY(futureFailed(sent));
        QTRY_COMPARE(firstEnded.size(), 1);
        // A single frame, the text, shows that no part of the old file's stream leaked into the
        // new link.
        QTRY_COMPARE(secondWire.frames.size(), 1);
        QCOMPARE(secondWire.frames.at(0).field("text"), u"new link"_s);
        QCOMPARE(side.outcomes.size(), 0);
    }

    void sendWithoutLinkFails()
    {
        Side side(_dir->path());
        QVERIFY(futureFailed(side.service.sendFile(_file(u"a.txt"_s, 3))));
        // sendText() returns no future, so a text without a link is dropped silently.
        side.service.sendText(u"nobody hears this"_s);
        QCOMPARE(side.outcomes.size(), 0);
    }

    // Unlike a file that changes while it is streamed, a missing file fails before any of its
    // frame is sent. The stream stays in step, so the link survives and the next text goes out.
    void unreadableFileFailsAndLaterFramesGo()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);

        QFuture<void> missing = side.service.sendFile(_dir->filePath(u"missing.bin"_s));
        side.service.sendText(u"still works"_s);

        QVERIFY(futureFailed(missing));
        QTRY_COMPARE(wire.frames.size(), 1);
        QCOMPARE(wire.frames.at(0).field("text"), u"still works"_s);
        QVERIFY(!pair.second->isCompleted());
    }

    void pickedFilesGoInOrder()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        // The large file is in the middle, so the 3-byte one after it would arrive first if files
        // were sent independently of each other.
        side.picker.picked
            = QStringList { _file(u"one.txt"_s, 1), _file(u"two.bin"_s, 2 * MiB, 2), _file(u"three.txt"_s, 3, 3) };

        QFuture<void> picked = side.service.pickFiles();

        QVERIFY(waitForFuture(picked, 20000));
        QVERIFY(!futureFailed(picked));
        QTRY_COMPARE(side.outcomes.size(), 3);
        QTRY_COMPARE(wire.frames.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString &path = side.picker.picked->at(i);
            QCOMPARE(side.fileAt(i).path, path);
            QCOMPARE(wire.frames.at(i).field("name"), QFileInfo(path).fileName());
            QCOMPARE(wire.frames.at(i).bodySha256, fileSha256(path));
        }
    }

    // A picked file that cannot be read fails the pick, with its row marked failed; the others still go.
    void pickedFileThatCannotBeReadFailsThePickAlone()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);
        const QString two = _file(u"two.txt"_s, 2);
        // The missing file comes first, so the arrival of the second proves that the pick goes on
        // after a failure.
        side.picker.picked = QStringList { _dir->filePath(u"gone.txt"_s), two };

        QFuture<void> picked = side.service.pickFiles();

        QVERIFY(waitForFuture(picked));
        QVERIFY(futureFailed(picked));
        QTRY_COMPARE(wire.frames.size(), 1);
        QCOMPARE(wire.frames.at(0).bodySha256, fileSha256(two));
        // The failed file is not among the outcomes; its FileStoppedEvent is found in `allEvents`
        // below.
        QTRY_COMPARE(side.outcomes.size(), 1);
        QCOMPARE(side.fileAt(0).path, two);
        const auto stopped
            = std::find_if(side.allEvents.cbegin(), side.allEvents.cend(), [](const QList<QVariant> &event) {
                  return std::holds_alternative<FileStoppedEvent>(event.at(0).value<TransferEvent>());
              });
        QVERIFY(stopped != side.allEvents.cend());
        // Copies the entry out, because the event returned by value() is a temporary that ends
        // with this statement.
        const FileEntry gone = *std::get<FileStoppedEvent>(stopped->at(0).value<TransferEvent>()).entry;
        QCOMPARE(gone.name, u"gone.txt"_s);
        QCOMPARE(gone.state, FileState::Failed);
    }

    void dismissedPickerSendsNothing()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        TransferFrameCapture wire(*pair.second);
        side.service.connect(pair.first);

        // `picked` was left unset, which stands for a dismissed dialog; that counts as success,
        // not as a failure.
        QFuture<void> picked = side.service.pickFiles();

        QVERIFY(waitForFuture(picked));
        QVERIFY(!futureFailed(picked));
        QCOMPARE(side.picker.opened, 1);
        // Nothing signals that a frame was not sent, so the test gives a stray one 50 ms to show
        // up.
        QTest::qWait(50);
        QCOMPARE(wire.messageCount, 0);
        QCOMPARE(side.outcomes.size(), 0);
    }

    // The extension is what follows the last point of the entry's name, and it is appended unless
    // the chosen name already ends in it. A name without one offers "*" and leaves the chosen name
    // alone.
    void download_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("offeredExtension");
        QTest::addColumn<QString>("written");
        QTest::newRow("extension appended") << u"photo.png"_s << u"saved"_s << u"png"_s << u"saved.png"_s;
        QTest::newRow("extension kept") << u"photo.png"_s << u"saved.png"_s << u"png"_s << u"saved.png"_s;
        // ".PNG" does not count as ".png", so the extension is added once more.
        QTest::newRow("comparison is case-sensitive")
            << u"photo.png"_s << u"saved.PNG"_s << u"png"_s << u"saved.PNG.png"_s;
        // "archive.tar.gz" yields just "gz", so "a.tar" becomes "a.tar.gz".
        QTest::newRow("last part only") << u"archive.tar.gz"_s << u"a.tar"_s << u"gz"_s << u"a.tar.gz"_s;
        QTest::newRow("no point") << u"README"_s << u"copy"_s << u"*"_s << u"copy"_s;
        QTest::newRow("trailing point") << u"odd."_s << u"copy"_s << u"*"_s << u"copy"_s;
    }
    void download()
    {
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QFETCH(QString, offeredExtension);
        QFETCH(QString, written);
        Side side(_dir->path());
        const QString source = _file(u"received.bin"_s, 3 * MiB + 7);
        // A directory of its own lets the listing at the end show that the target is the only file
        // left, with no temporary one beside it.
        QDir().mkpath(_dir->filePath(u"out"_s));
        side.selector.chosen = _dir->filePath(u"out/"_s + chosen);
        auto entry = std::make_shared<FileEntry>(FileEntry { name, source, false, false });

        QFuture<void> saved = side.service.download(entry);

        QVERIFY(waitForFuture(saved));
        QVERIFY(!futureFailed(saved));
        // The dialog is offered the entry's name, not the name of the stored file, "received.bin".
        QCOMPARE(side.selector.offeredName, name);
        QCOMPARE(side.selector.offeredGroup.label, u"All Files"_s);
        QCOMPARE(side.selector.offeredGroup.extensions, QStringList { offeredExtension });
        const QString target = _dir->filePath(u"out/"_s + written);
        // download() updates the shared entry in place: it now points at the saved file instead of
        // the source.
        QCOMPARE(entry->path, target);
        QVERIFY(entry->isSaved);
        QCOMPARE(fileSha256(target), fileSha256(source));
        QCOMPARE(QDir(_dir->filePath(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { written });
    }

    void downloadReplacesChosenFile()
    {
        Side side(_dir->path());
        const QString source = _file(u"received.txt"_s, 10, 1);
        // The old file is longer than the new one, 100 bytes against 10, so a tail left over from
        // it would change the hash.
        const QString target = _file(u"existing.txt"_s, 100, 2);
        side.selector.chosen = target;
        auto entry = std::make_shared<FileEntry>(FileEntry { u"received.txt"_s, source, false, false });

        QVERIFY(waitForFuture(side.service.download(entry)));

        QCOMPARE(fileSha256(target), fileSha256(source));
    }

    // The chosen path is replaced as a whole, in one step: a link found there is replaced, never written through.
    void downloadNeverWritesThroughALink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling link") << true;
        QTest::newRow("link to a file") << false;
    }
    void downloadNeverWritesThroughALink()
    {
        QFETCH(bool, dangling);
        Side side(_dir->path());
        const QString source = _file(u"received.txt"_s, 10, 1);
        const QString outside = _dir->filePath(u"outside.txt"_s);
        if (!dangling)
            writePatternFile(outside, 100, 2);
        // For the dangling row this is the result for a missing file, and the comparison at the
        // end expects the same result again.
        const QByteArray outsideBefore = fileSha256(outside);
        QDir().mkpath(_dir->filePath(u"out"_s));
        const QString chosen = _dir->filePath(u"out/chosen.txt"_s);
        QVERIFY(QFile::link(outside, chosen));
        side.selector.chosen = chosen;
        auto entry = std::make_shared<FileEntry>(FileEntry { u"received.txt"_s, source, false, false });

        QFuture<void> saved = side.service.download(entry);

        QVERIFY(waitForFuture(saved));
        QVERIFY(!futureFailed(saved));
        QCOMPARE(entry->path, chosen);
        QVERIFY(!QFileInfo(chosen).isSymLink());
        QCOMPARE(fileSha256(chosen), fileSha256(source));
        // Writing through the dangling link would have created its target, so the target must
        // still be absent in that row.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        QCOMPARE(fileSha256(outside), outsideBefore);
        QCOMPARE(QDir(_dir->filePath(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { u"chosen.txt"_s });
    }

    void dismissedSaveDialogLeavesTheEntryAsItWas()
    {
        Side side(_dir->path());
        const QString source = _file(u"received.txt"_s, 3);
        auto entry = std::make_shared<FileEntry>(FileEntry { u"received.txt"_s, source, false, false });
        // Taken after the Side and the source exist, so any difference later comes from the
        // download.
        const QStringList before = QDir(_dir->path()).entryList(QDir::AllEntries | QDir::Hidden);

        QFuture<void> saved = side.service.download(entry);

        QVERIFY(waitForFuture(saved));
        QVERIFY(!futureFailed(saved));
        QCOMPARE(side.selector.opened, 1);
        QCOMPARE(entry->path, source);
        QVERIFY(!entry->isSaved);
        QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void unreadableSourceFailsBeforeAsking()
    {
        Side side(_dir->path());
        auto entry = std::make_shared<FileEntry>(FileEntry { u"a.txt"_s, _dir->filePath(u"gone.txt"_s), false, false });
        // A copy, since the service works on the shared entry itself.
        const FileEntry before = *entry;

        QVERIFY(futureFailed(side.service.download(entry)));

        // The source is checked before the dialog opens, so the user is not asked for a place that
        // cannot be filled.
        QCOMPARE(side.selector.opened, 0);
        QCOMPARE(entry->path, before.path);
        QVERIFY(!entry->isSaved);
    }

    // A write that fails halfway (the file size limit stands in for a full disk) leaves neither the target nor a
    // temporary file behind, and the entry unchanged.
    void failedCopyLeavesNoPartialFile()
    {
        Side side(_dir->path());
        const QString source = _file(u"received.bin"_s, 4 * MiB);
        QDir().mkpath(_dir->filePath(u"out"_s));
        side.selector.chosen = _dir->filePath(u"out/copy.bin"_s);
        auto entry = std::make_shared<FileEntry>(FileEntry { u"received.bin"_s, source, false, false });
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the service can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original {};
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        // Lowers only the soft limit, which a process may raise again up to the unchanged hard
        // limit. At 2 MiB the 4 MiB copy fails halfway.
        limited.rlim_cur = 2 * MiB;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

        QFuture<void> saved = side.service.download(entry);
        const bool finished = waitForFuture(saved);
        // The limit applies to the whole process, and a failing QVERIFY returns from the function
        // at once, so it is restored before any result is checked.
        setrlimit(RLIMIT_FSIZE, &original);

        QVERIFY(finished);
        QVERIFY(futureFailed(saved));
        QCOMPARE(QDir(_dir->filePath(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(entry->path, source);
        QVERIFY(!entry->isSaved);
    }

    // The peer ends the link right after its last byte while the receiving disk lags far behind: everything that
    // arrived is still written and reported, in order; a file the stream left incomplete is removed, never reported.
    void linkEndingFinishesWhatArrived_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("entries");

        QByteArray body(4 * MiB, Qt::Uninitialized);
        // The term i * 7 repeats every 256 bytes, which would make all 4096-byte blocks alike.
        // Adding i / 4096 makes neighbouring blocks differ, so a lost or swapped block changes the
        // hash.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 + i / 4096);
        const QByteArray bodySha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        const QByteArray before = textFrameHead(u"before"_s).bytes();
        const QByteArray whole = fileFrameHead(u"big.bin"_s, body.size()).bytes() + body;
        // Keeps the header and the first 2 MiB of the 4 MiB body.
        const QByteArray cut = whole.first(whole.size() - body.size() / 2);

        QTest::newRow("closed after a whole file")
            << QList<QByteArray> { before, whole, textFrameHead(u"after"_s).bytes() } << false
            << QStringList { u"text:before"_s, "file:big.bin:"_L1 + QString::fromLatin1(bodySha256), u"text:after"_s }
            << QStringList { u"big.bin"_s };
        QTest::newRow("closed in the middle of a file")
            << QList<QByteArray> { before, cut } << false << QStringList { u"text:before"_s } << QStringList();
        QTest::newRow("broken in the middle of a file")
            << QList<QByteArray> { before, cut } << true << QStringList { u"text:before"_s } << QStringList();
    }
    void linkEndingFinishesWhatArrived()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, broken);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, entries);
        // Atomic because the hook sets it on the worker's thread while the test polls it here. It
        // is declared before `side`, so it outlives the service that holds the hook.
        std::atomic<bool> writing = false;
        Side side(_dir->path(), [&writing](qsizetype bytes) {
            writing = true;
            slowDisk(bytes);
        });
        LoopbackLinkPair pair;
        side.service.connect(pair.first);
        QSignalSpy arrived(pair.first.get(), &PeerLink::binaryMessageReceived);
        // The frames are joined first and then cut every 64 KiB, so message boundaries do not
        // follow frame boundaries.
        const QList<QByteArray> messages = messagesOf(frames.join(), 64 * 1024);

        for (const QByteArray &message : messages)
            pair.second->sendBinaryMessage(message);
        // Ends once every message was handed to the receiving side, with the worker still at the file.
        QTRY_COMPARE(arrived.size(), messages.size());
        // Waits until a body write has begun, so the link ends while the file is in progress and
        // not before it was started.
        QTRY_VERIFY(writing);
        if (broken)
            pair.second->breakConnection();
        else
            pair.second->close();
        QTRY_VERIFY(pair.first->isCompleted());

        // Asked for after the link has completed; its future marks the point from which the
        // directory and the reports can be compared.
        const QFuture<void> receivedAll = side.service.receivedAll();
        QVERIFY(waitForFuture(receivedAll, 20000));
        // In the rows that cut the file this list is empty, which shows that the partial file was
        // removed.
        QCOMPARE(entriesOf(*side.paths.temporary), entries);
        QStringList described;
        for (qsizetype i = 0; i < side.outcomes.size(); ++i)
            described.append(describe(side.event(i)));
        QCOMPARE(described, reports);
    }

    // The transfer stream consists of binary messages; a text message is ignored without a report
    // and does not end the link.
    void textMessageOnLinkIsDiscarded()
    {
        Side side(_dir->path());
        LoopbackLinkPair pair;
        side.service.connect(pair.first);

        pair.second->sendTextMessage(u"not part of the stream"_s);
        QTest::qWait(50);

        QCOMPARE(side.outcomes.size(), 0);
        QVERIFY(!pair.first->isCompleted());
    }
};

// Provides a main() with a QCoreApplication, so the futures, signals and QTRY waits have an event
// loop without needing a display.
QTEST_GUILESS_MAIN(TransferServiceTest)
#include "test_transfer_service.moc"

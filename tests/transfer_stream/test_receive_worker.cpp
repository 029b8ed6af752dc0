#include "features/transfer_screen/application/receive_worker.h"
#include "support/long_file_names.h"
#include "support/transfer_stream_bytes.h"
#include "wire/transfer_frames.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

using Messages = QList<QByteArray>;

QByteArray textFrame(const QString &text)
{
    return textFrameHead(text).bytes();
}

QByteArray fileFrame(const QString &name, const QByteArray &body)
{
    return fileFrameHead(name, body.size()).bytes() + body;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? sha256(file.readAll()) : "unreadable"_ba;
}

Messages oneBytePerMessage(const QByteArray &stream)
{
    Messages messages;
    for (char byte : stream)
        messages.append(QByteArray(1, byte));
    return messages;
}

Messages cutAt(const QByteArray &stream, QList<qsizetype> cuts)
{
    std::sort(cuts.begin(), cuts.end());
    Messages messages;
    qsizetype start = 0;
    for (qsizetype cut : cuts) {
        messages.append(stream.sliced(start, cut - start));
        start = cut;
    }
    messages.append(stream.sliced(start));
    return messages;
}

// Every report of one worker as one line: "text:<text>" or "file:<name>:<file name in path>:<sha256 of its bytes>".
// A file is hashed when it is reported, which is when it must be complete.
class ReportLog : public QObject {
public:
    explicit ReportLog(ReceiveWorker &worker)
    {
        connect(&worker, &ReceiveWorker::textReceived, this,
            [this](const QString &text) { lines.append("text:"_L1 + text); });
        connect(&worker, &ReceiveWorker::fileReceived, this, [this](const QString &name, const QString &path) {
            noteThread();
            directories.append(QFileInfo(path).absolutePath());
            lines.append(
                u"file:%1:%2:%3"_s.arg(name, QFileInfo(path).fileName(), QString::fromLatin1(fileSha256(path))));
        });
    }

    QStringList lines;
    QStringList directories;
    bool allOnThisThread = true;

private:
    void noteThread() { allOnThisThread = allOnThisThread && QThread::currentThread() == thread(); }
};

QString fileLine(const QString &name, const QString &storedName, const QByteArray &body)
{
    return u"file:%1:%2:%3"_s.arg(name, storedName, QString::fromLatin1(sha256(body)));
}

// A received-files directory inside a private root, so a test can show that nothing lands beside it.
class ReceiveDirectory {
public:
    ReceiveDirectory() { QDir(_root.path()).mkdir(u"received"_s); }

    QString path() const { return _root.filePath(u"received"_s); }
    QStringList rootEntries() const
    {
        return QDir(_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QString outsidePath(const QString &name) const { return _root.filePath(name); }

private:
    QTemporaryDir _root;
};

// Every entry of `directory`, hidden ones included.
QStringList entriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QThread *workerThread(ReceiveWorker &worker)
{
    return worker.findChild<QThread *>();
}

void feedAll(ReceiveWorker &worker, const Messages &messages)
{
    for (const QByteArray &message : messages)
        worker.feed(message);
}

// The stream every split row cuts up, with one frame of each kind and edge: non-ASCII text, a binary body, a header
// of an unknown type, a name with directories, and a size-0 file last, so nothing follows its header.
struct SampleStream {
    QList<QByteArray> frames;
    QStringList reports;

    SampleStream()
    {
        QByteArray photo(70'000, Qt::Uninitialized);
        QRandomGenerator random(42);
        for (char &byte : photo)
            byte = char(random.bounded(256));
        const QByteArray notes = "hello\n"_ba;
        const QString greeting = u"привет, 👋 \"quoted\"\n"_s;

        frames = { textFrame(u"hi"_s), textFrame(greeting), fileFrame(u"photo.jpg"_s, photo),
            rawFrame(R"({"type":"ping","n":1})"_ba), fileFrame(u"dir/sub/notes.txt"_s, notes), textFrame(u"last"_s),
            fileFrame(u"empty.txt"_s, {}) };
        reports = { u"text:hi"_s, "text:"_L1 + greeting, fileLine(u"photo.jpg"_s, u"photo.jpg"_s, photo),
            fileLine(u"notes.txt"_s, u"notes.txt"_s, notes), u"text:last"_s,
            fileLine(u"empty.txt"_s, u"empty.txt"_s, {}) };
    }

    QByteArray bytes() const { return frames.join(); }
};

} // namespace

class TestReceiveWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // However the stream is cut into messages, the same reports come, in the same order, with the same file bytes.
    void anySplitGivesSameReports_data()
    {
        QTest::addColumn<Messages>("messages");
        const SampleStream sample;
        const QByteArray stream = sample.bytes();

        QTest::newRow("whole stream in one message") << Messages { stream };
        QTest::newRow("one byte per message") << oneBytePerMessage(stream);
        for (quint32 seed : { 1u, 2u, 3u }) {
            QRandomGenerator random(seed);
            QList<qsizetype> cuts;
            for (int i = 0; i < 60; ++i)
                cuts.append(random.bounded(stream.size() + 1));
            QTest::addRow("random cuts, seed %u", seed) << cutAt(stream, cuts);
        }
        QTest::newRow("two frames per message") << Messages { sample.frames[0] + sample.frames[1],
            sample.frames[2] + sample.frames[3], sample.frames[4] + sample.frames[5], sample.frames[6] };

        Messages senderStyle; // header length, header, then body blocks, as the sending side cuts it
        Messages lengthSplit; // every header-length field split 2 + 2 across two messages
        QByteArray carried;
        for (const QByteArray &frame : sample.frames) {
            const qsizetype headerEnd = 4 + qFromBigEndian<quint32>(frame.constData());
            senderStyle << frame.first(4) << frame.sliced(4, headerEnd - 4);
            for (qsizetype block = headerEnd; block < frame.size(); block += 4096)
                senderStyle << frame.sliced(block, qMin<qsizetype>(4096, frame.size() - block));
            lengthSplit << carried + frame.first(2);
            carried = frame.sliced(2);
        }
        lengthSplit << carried;
        QTest::newRow("as the sender cuts it") << senderStyle;
        QTest::newRow("header-length fields split") << lengthSplit;
    }
    void anySplitGivesSameReports()
    {
        QFETCH(Messages, messages);
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path());
        QSignalSpy ready(&worker, &ReceiveWorker::ready);
        ReportLog log(worker);

        feedAll(worker, messages);

        const QStringList expected = SampleStream().reports;
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), expected.size(), 20000);
        QCOMPARE(log.lines, expected);
        QCOMPARE(ready.count(), 1);
        QVERIFY(log.allOnThisThread);
        QCOMPARE(log.directories, QStringList(3, QFileInfo(directory.path()).absoluteFilePath()));
        QTRY_COMPARE(worker.backlogBytes(), 0);
    }

    // A malformed stream ends the worker: reports before the fault still come, nothing after it, and nothing is
    // written outside the receive directory.
    void malformedStreamEndsWorker_data()
    {
        QTest::addColumn<QByteArray>("fault");
        const auto file
            = [](const QByteArray &members) { return rawFrame("{\"type\":\"file\"," + members + "}") + "abc"; };

        QTest::newRow("header length 0") << QByteArray(4, '\0');
        QTest::newRow("header length over 16 MiB") << QByteArray::fromHex("01000001") + QByteArray(100, ' ');
        QTest::newRow("header length 0xFFFFFFF0, then a trickle") << QByteArray::fromHex("fffffff0") + "{\"type\"";
        QTest::newRow("JSON array") << rawFrame("[1,2]");
        QTest::newRow("not JSON") << rawFrame("{type:text}");
        QTest::newRow("invalid UTF-8") << rawFrame("{\"type\":\"text\",\"text\":\"\xff\"}");
        QTest::newRow("overlong UTF-8") << rawFrame("{\"type\":\"text\",\"text\":\"\xc0\xaf\"}");
        QTest::newRow("trailing bytes") << rawFrame(R"({"type":"text","text":"x"} x)");
        QTest::newRow("trailing bytes after a NUL")
            << rawFrame(QByteArray("{\"type\":\"text\",\"text\":\"x\"}\0\xff", 28));
        QTest::newRow("type missing") << rawFrame(R"({"text":"x"})");
        QTest::newRow("type not a string") << rawFrame(R"({"type":5,"text":"x"})");
        QTest::newRow("text missing") << rawFrame(R"({"type":"text"})");
        QTest::newRow("text not a string") << rawFrame(R"({"type":"text","text":["x"]})");
        QTest::newRow("size missing") << file(R"("name":"a.txt")");
        QTest::newRow("size negative") << file(R"("name":"a.txt","size":-1)");
        QTest::newRow("size not an integer") << file(R"("name":"a.txt","size":1.5)");
        QTest::newRow("size a string") << file(R"("name":"a.txt","size":"3")");
        QTest::newRow("size beyond 63 bits") << file(R"("name":"a.txt","size":18446744073709551615)");
        QTest::newRow("name missing") << file(R"("size":3)");
        QTest::newRow("name not a string") << file(R"("name":7,"size":3)");
        QTest::newRow("name empty") << file(R"("name":"","size":3)");
        QTest::newRow("name .") << file(R"("name":".","size":3)");
        QTest::newRow("name ..") << file(R"("name":"..","size":3)");
        QTest::newRow("name ending in /..") << file(R"("name":"x/..","size":3)");
        QTest::newRow("name ending in /") << file(R"("name":"../","size":3)");
        QTest::newRow("name with NUL") << file(R"("name":"..\u0000x","size":3)");
    }
    void malformedStreamEndsWorker()
    {
        QFETCH(QByteArray, fault);
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path());
        ReportLog log(worker);

        worker.feed(textFrame(u"before"_s));
        worker.feed(fault);
        feedAll(worker, oneBytePerMessage(textFrame(u"after"_s)));

        QTRY_VERIFY(workerThread(worker)->isFinished());
        QCoreApplication::processEvents(); // delivers every report the worker sent before it ended
        worker.feed(textFrame(u"after the end"_s));
        QCoreApplication::processEvents();
        QCOMPARE(log.lines, QStringList { u"text:before"_s });
        QCOMPARE(worker.backlogBytes(), 0);
        QCOMPARE(directory.rootEntries(), QStringList { u"received"_s });
    }

    // A file that cannot be created ends the worker like a malformed stream.
    void unusableDirectoryEndsWorker_data()
    {
        QTest::addColumn<QString>("directoryName");
        QTest::newRow("no directory given") << QString();
        QTest::newRow("directory missing") << u"missing"_s;
    }
    void unusableDirectoryEndsWorker()
    {
        QFETCH(QString, directoryName);
        const ReceiveDirectory directory;
        ReceiveWorker worker(directoryName.isEmpty() ? QString() : directory.outsidePath(directoryName));
        ReportLog log(worker);

        feedAll(worker, { textFrame(u"before"_s), fileFrame(u"a.txt"_s, "abc"), textFrame(u"after"_s) });

        QTRY_VERIFY(workerThread(worker)->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(log.lines, QStringList { u"text:before"_s });
        QCOMPARE(directory.rootEntries(), QStringList { u"received"_s });
    }

    // A received file never replaces an earlier one or anything planted in its place, and never writes through a
    // link, dangling or not: a taken name gets a number, while the report keeps the name the peer sent.
    void takenNamesGetNumbered()
    {
        const ReceiveDirectory directory;
        QFile outside(directory.outsidePath(u"target.txt"_s));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("mine");
        outside.close();
        QVERIFY(QFile::link(outside.fileName(), directory.path() + u"/b.txt"_s));
        const QString danglingTarget = directory.outsidePath(u"nothing-here.txt"_s);
        QVERIFY(QFile::link(danglingTarget, directory.path() + u"/c.txt"_s));

        ReceiveWorker worker(directory.path());
        ReportLog log(worker);
        feedAll(worker,
            { fileFrame(u"a.txt"_s, "first"), fileFrame(u"a.txt"_s, "second"), fileFrame(u"b.txt"_s, "third"),
                fileFrame(u"c.txt"_s, "fourth") });

        QTRY_COMPARE(log.lines.size(), 4);
        QCOMPARE(log.lines,
            QStringList({ fileLine(u"a.txt"_s, u"a.txt"_s, "first"), fileLine(u"a.txt"_s, u"a (1).txt"_s, "second"),
                fileLine(u"b.txt"_s, u"b (1).txt"_s, "third"), fileLine(u"c.txt"_s, u"c (1).txt"_s, "fourth") }));
        QCOMPARE(fileSha256(outside.fileName()), sha256("mine"));
        QVERIFY(!QFileInfo::exists(danglingTarget));
    }

    // After endInput() everything fed before it is still handled and reported, however far the disk lags behind; a
    // file the stream left incomplete is removed, and `drained` comes after the last report.
    void endInputDrainsEverythingFed_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("entries");
        const QByteArray body(1024 * 1024, 'b');
        const QByteArray before = textFrame(u"before"_s);
        const QByteArray file = fileFrame(u"big.bin"_s, body);

        QTest::newRow("whole file, then a text")
            << before + file + textFrame(u"after"_s)
            << QStringList { u"text:before"_s, fileLine(u"big.bin"_s, u"big.bin"_s, body), u"text:after"_s }
            << QStringList { u"big.bin"_s };
        QTest::newRow("cut in the middle of a file")
            << before + file.chopped(1000) << QStringList { u"text:before"_s } << QStringList();
        QTest::newRow("malformed before a file")
            << before + rawFrame("[]") + file << QStringList { u"text:before"_s } << QStringList();
        QTest::newRow("malformed after a file")
            << before + file + rawFrame("[]")
            << QStringList { u"text:before"_s, fileLine(u"big.bin"_s, u"big.bin"_s, body) }
            << QStringList { u"big.bin"_s };
    }
    void endInputDrainsEverythingFed()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, entries);
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path(), [](qsizetype) { QThread::msleep(2); });
        ReportLog log(worker);
        QStringList reportsWhenDrained;
        QStringList entriesWhenDrained;
        connect(&worker, &ReceiveWorker::drained, this, [&] {
            reportsWhenDrained = log.lines;
            entriesWhenDrained = entriesOf(directory.path());
        });
        QSignalSpy drained(&worker, &ReceiveWorker::drained);

        feedAll(worker, messagesOf(stream, 16 * 1024));
        worker.endInput();

        QTRY_COMPARE_WITH_TIMEOUT(drained.size(), 1, 20000);
        QCOMPARE(reportsWhenDrained, reports);
        QCOMPARE(entriesWhenDrained, entries);
        worker.endInput();
        QCoreApplication::processEvents();
        QCOMPARE(drained.size(), 1);
    }

    // After stop() returns nothing is reported, not even what the worker sent before the stop but this thread has
    // not yet delivered.
    void stopReportsNothingMore()
    {
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path());
        ReportLog log(worker);

        feedAll(worker, { textFrame(u"a"_s), fileFrame(u"a.txt"_s, "abc"), textFrame(u"b"_s) });
        // Waits without running the event loop, so the report of "a" stays queued here.
        const QString fileOfFrameTwo = directory.path() + u"/a.txt"_s;
        const QDeadlineTimer deadline(5000);
        while (!QFile::exists(fileOfFrameTwo) && !deadline.hasExpired())
            QThread::msleep(1);
        QVERIFY(QFile::exists(fileOfFrameTwo));
        worker.stop();
        worker.feed(textFrame(u"c"_s));

        QTRY_VERIFY(workerThread(worker)->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(worker.backlogBytes(), 0);
    }

    // A file in progress at stop() is never reported and leaves nothing behind; while it is written, its final name
    // is not taken.
    void stopRemovesFileInProgress()
    {
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path());
        ReportLog log(worker);
        const QByteArray body(1000, 'x');
        const QByteArray frame = fileFrame(u"partial.bin"_s, body);
        const qsizetype firstPart = frame.size() - body.size() + 10;

        worker.feed(frame.first(firstPart));
        QTRY_COMPARE(worker.backlogBytes(), 0);
        const QStringList inProgress = entriesOf(directory.path());
        worker.stop();
        feedAll(worker, { frame.sliced(firstPart), textFrame(u"after"_s) });

        // Returns once the thread has wound up, removing the file included.
        QVERIFY(workerThread(worker)->wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(log.lines, QStringList());
        QVERIFY2(!inProgress.contains(u"partial.bin"_s), qPrintable(inProgress.join(u' ')));
        QCOMPARE(entriesOf(directory.path()), QStringList());
    }

    // Names at or over the file system's 255-byte limit, received twice: both files are kept under names that fit
    // (the stem shortened at whole characters, the extension kept), the report keeps the name as sent, and the
    // stream goes on.
    void longNamesAreShortenedToFit_data() { addLongFileNameRows(); }
    void longNamesAreShortenedToFit()
    {
        QFETCH(QString, name);
        const ReceiveDirectory directory;
        ReceiveWorker worker(directory.path());
        QSignalSpy files(&worker, &ReceiveWorker::fileReceived);
        QSignalSpy texts(&worker, &ReceiveWorker::textReceived);

        feedAll(worker, { fileFrame(name, "first"), fileFrame(name, "second"), textFrame(u"after"_s) });

        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(files.size(), 2);
        const QList<QByteArray> contents { "first", "second" };
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(files.at(i).at(0).toString(), name);
            const QString path = files.at(i).at(1).toString();
            QVERIFY2(isFittedName(QFileInfo(path).fileName(), name, i), qPrintable(path));
            QCOMPARE(fileSha256(path), sha256(contents.at(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestReceiveWorker)
#include "test_receive_worker.moc"

#include "link/ws_client.h"
#include "support/async_wait.h"
#include "support/reliability_peer.h"
#include "support/transfer_frame_capture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 announcedSize = 4 * 1024 * 1024;
constexpr qint64 sentBeforeDeath = 1024 * 1024;

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class TestSenderKilled : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The sending process dies with SIGKILL a quarter into a file: the receiver reports nothing for it and removes
    // what it wrote of it, and the next link delivers a file of the same name whole, under that name.
    void killedSenderLeavesNoReportAndNextLinkWorks()
    {
        ReceivingPeer receiver;
        QVERIFY(receiver.port() != 0);

        QProcess sender;
        sender.start(QStringLiteral(PARTIAL_FILE_SENDER),
            { QString::number(receiver.port()), u"movie.bin"_s, QString::number(announcedSize),
                QString::number(sentBeforeDeath) });
        QVERIFY(sender.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += sender.readAllStandardOutput()).contains("sent"), 20000);
        // Dies once the receiver is writing the file: most of what was sent is going to the disk.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.bodyBytes() >= sentBeforeDeath / 2, 20000);
        ::kill(pid_t(sender.processId()), SIGKILL);
        QVERIFY(sender.waitForFinished());
        QCOMPARE(receiver.links().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.links().first()->isCompleted(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.filesUnderRoot(), QStringList { u"received"_s }, 20000);
        QCOMPARE(receiver.events, QStringList {});

        QTemporaryDir outgoing;
        const QString whole = outgoing.filePath(u"movie.bin"_s);
        writePatternFile(whole, 300 * 1024, 7);
        const QFuture<PeerLinkPtr> opened = WsClient(LinkIoThread()).connect(u"127.0.0.1"_s, receiver.port());
        QVERIFY(waitForFuture(opened));
        QVERIFY(!futureFailed(opened));
        FakePathProvider senderPaths;
        FakeFilePicker picker;
        FakeFileSelector selector;
        TransferService sending(senderPaths, picker, selector);
        sending.connect(opened.result());
        const QFuture<void> sent = sending.sendFile(whole);

        QTRY_COMPARE_WITH_TIMEOUT(receiver.events.size(), 1, 20000);
        QVERIFY(waitForFuture(sent));
        QCOMPARE(receiver.events, QStringList { u"file:movie.bin:movie.bin"_s });
        QCOMPARE(sha256Of(receiver.receivedPaths.first()), sha256Of(whole));
        QCOMPARE(receiver.filesUnderRoot(), (QStringList { u"received"_s, u"received/movie.bin"_s }));
    }
};

QTEST_GUILESS_MAIN(TestSenderKilled)
#include "test_sender_killed.moc"

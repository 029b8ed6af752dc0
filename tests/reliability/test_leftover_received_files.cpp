#include "platform/qt/standard_path_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("bytes") == 5;
}

QStringList sortedEntries(const QString &directory)
{
    QStringList entries
        = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// Another instance of the app, in a process of its own, in the middle of receiving a file.
class OtherInstance {
public:
    explicit OtherInstance(const QString &systemTemporaryDirectory)
    {
        _process.start(QStringLiteral(RUN_DIRECTORY_HOLDER), { systemTemporaryDirectory });
    }
    ~OtherInstance() { crash(); }

    // The directory its received files go to; empty when it did not start.
    QString runDirectory()
    {
        while (!_output.contains('\n') && _process.waitForReadyRead(10000))
            _output += _process.readAllStandardOutput();
        return QString::fromUtf8(_output).trimmed();
    }

    // Ends it as a crash would, and reaps it, as whoever started it does.
    void crash()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(_process.processId()), SIGKILL);
        _process.waitForFinished();
    }

private:
    QProcess _process;
    QByteArray _output;
};

} // namespace

// Received files stay in the temporary directory after their run ends; the next run clears them, but never those of a
// run that is still going, and nothing that is not a run directory of ours.
class TestLeftoverReceivedFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStartClearsWhatEndedRunsLeftAndNothingElse()
    {
        QTemporaryDir systemTemp;
        OtherInstance crashed(systemTemp.path());
        OtherInstance alive(systemTemp.path());
        const QString crashedRun = crashed.runDirectory();
        const QString aliveRun = alive.runDirectory();
        QVERIFY(!crashedRun.isEmpty() && !aliveRun.isEmpty());
        crashed.crash();
        QString quitRun;
        {
            const StandardPathProvider quit(systemTemp.path());
            quitRun = quit.temporaryDirectory().value_or(QString());
            QVERIFY(writeFile(quitRun + "/done.bin"_L1));
        }
        const QString privateDirectory = QFileInfo(aliveRun).path();
        QCOMPARE(QFileInfo(crashedRun).path(), privateDirectory);
        QCOMPARE(QFileInfo(quitRun).path(), privateDirectory);
        // Not run directories of ours, under run names: a symlink to elsewhere, and directories others can enter.
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(elsewhere.filePath(u"keep.bin"_s)));
        QVERIFY(QFile::link(elsewhere.path(), privateDirectory + "/run-link"_L1));
        const QString open = privateDirectory + "/run-open"_L1;
        for (const QString &path : { open, privateDirectory + "/run-open-empty"_L1 }) {
            QVERIFY(QDir().mkdir(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        }
        QVERIFY(writeFile(open + "/keep.bin"_L1));

        const StandardPathProvider next(systemTemp.path());
        const std::optional<QString> nextRun = next.temporaryDirectory();
        QVERIFY(nextRun);

        const QString aliveName = QFileInfo(aliveRun).fileName();
        const QString nextName = QFileInfo(*nextRun).fileName();
        QStringList expected { aliveName, aliveName + ".lock"_L1, nextName, nextName + ".lock"_L1, u"run-link"_s,
            u"run-open"_s, u"run-open-empty"_s };
        expected.sort();
        QCOMPARE(sortedEntries(privateDirectory), expected);
        QCOMPARE(sortedEntries(aliveRun), QStringList { u"receiving.bin"_s });
        QCOMPARE(sortedEntries(*nextRun), QStringList());
        QCOMPARE(sortedEntries(elsewhere.path()), QStringList { u"keep.bin"_s });
        QCOMPARE(sortedEntries(open), QStringList { u"keep.bin"_s });
    }
};

QTEST_GUILESS_MAIN(TestLeftoverReceivedFiles)
#include "test_leftover_received_files.moc"

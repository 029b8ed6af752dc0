#include "platform/qt/standard_path_provider.h"
#include "support/beacon_test_kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A directory itself, not a symlink to one, of this user, with mode 0700.
bool isPrivateDirectory(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_mode & 07777) == 0700 && info.st_uid == ::geteuid();
}

bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("bytes") == 5;
}

} // namespace

class StandardPathProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fresh system temporary directory per case, so each starts with the name free.
        _systemTemp = std::make_unique<QTemporaryDir>();
        QVERIFY(_systemTemp->isValid());
        _privatePath = _systemTemp->path() + "/tavrin-"_L1 + QString::number(::geteuid());
    }

    void eachRunGetsItsOwnDirectoryInThePrivateDirectory()
    {
        StandardPathProvider paths(_systemTemp->path());
        const std::optional<QString> run = paths.temporaryDirectory();
        QVERIFY(run);
        QCOMPARE(QFileInfo(*run).path(), _privatePath);
        QVERIFY(isPrivateDirectory(_privatePath));
        QVERIFY(isPrivateDirectory(*run));
        QCOMPARE(paths.temporaryDirectory(), run); // every link of the run

        // An instance running beside this one gets a directory of its own and leaves this one's files alone.
        QVERIFY(writeFile(*run + "/a.txt"_L1));
        StandardPathProvider other(_systemTemp->path());
        const std::optional<QString> otherRun = other.temporaryDirectory();
        QVERIFY(otherRun && *otherRun != *run);
        QCOMPARE(QFileInfo(*otherRun).path(), _privatePath);
        QVERIFY(QFile::exists(*run + "/a.txt"_L1));
    }

    void aTakenNameMakesAFallbackThatLaterRunsKeepTo_data()
    {
        QTest::addColumn<QString>("squatter");
        QTest::newRow("symlink to a directory") << u"symlink"_s;
        QTest::newRow("plain file") << u"file"_s;
        QTest::newRow("directory others can enter") << u"open directory"_s;
    }

    void aTakenNameMakesAFallbackThatLaterRunsKeepTo()
    {
        QFETCH(QString, squatter);
        const QByteArray nativePath = QFile::encodeName(_privatePath);
        QTemporaryDir elsewhere;
        if (squatter == "symlink"_L1) {
            QVERIFY(QFile::link(elsewhere.path(), _privatePath));
        } else if (squatter == "file"_L1) {
            QFile file(_privatePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QCOMPARE(::mkdir(nativePath.constData(), 0700), 0);
            QCOMPARE(::chmod(nativePath.constData(), 0777), 0);
        }
        struct stat squatted { };
        QCOMPARE(::lstat(nativePath.constData(), &squatted), 0);
        BeaconTestKit::ConsoleCapture console;

        std::optional<QString> run = StandardPathProvider(_systemTemp->path()).temporaryDirectory();
        QVERIFY(run);
        const QString fallback = QFileInfo(*run).path();
        QVERIFY(fallback.startsWith(_privatePath + u'-'));
        QVERIFY(isPrivateDirectory(fallback));
        QVERIFY(writeFile(*run + "/a.txt"_L1));
        QCOMPARE(console.lines,
            QStringList { "Received files go to "_L1 + fallback + ": "_L1 + _privatePath
                + " is not a private directory of this user"_L1 });
        // The squatter is left as it was, and nothing reached what it points to.
        struct stat after { };
        QCOMPARE(::lstat(nativePath.constData(), &after), 0);
        QCOMPARE(after.st_mode, squatted.st_mode);
        QCOMPARE(after.st_ino, squatted.st_ino);
        QVERIFY(QDir(elsewhere.path()).isEmpty());

        // The next run, the first one's having ended, finds the same fallback and clears what that run left there.
        const std::optional<QString> nextRun = StandardPathProvider(_systemTemp->path()).temporaryDirectory();
        QVERIFY(nextRun);
        QCOMPARE(QFileInfo(*nextRun).path(), fallback);
        QVERIFY(!QFileInfo::exists(*run));
    }

    void failsWhenTheSystemTemporaryDirectoryIsMissing()
    {
        StandardPathProvider paths(_systemTemp->path() + "/missing"_L1);
        QCOMPARE(paths.temporaryDirectory(), std::nullopt);
    }

private:
    std::unique_ptr<QTemporaryDir> _systemTemp;
    QString _privatePath;
};

QTEST_GUILESS_MAIN(StandardPathProviderTest)
#include "test_standard_path_provider.moc"

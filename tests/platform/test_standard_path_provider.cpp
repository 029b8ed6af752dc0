#include "platform/qt/standard_path_provider.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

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

    void createsAPrivateDirectoryAndReusesIt()
    {
        StandardPathProvider paths(_systemTemp->path());
        QCOMPARE(paths.temporaryDirectory(), std::optional(_privatePath));
        struct stat info { };
        QCOMPARE(::lstat(QFile::encodeName(_privatePath).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(info.st_uid, ::geteuid());

        QFile received(_privatePath + "/a.txt"_L1);
        QVERIFY(received.open(QIODevice::WriteOnly));
        received.close();
        QCOMPARE(StandardPathProvider(_systemTemp->path()).temporaryDirectory(), std::optional(_privatePath));
        QVERIFY(received.exists());
    }

    void refusesANameThatIsNotOurPrivateDirectory_data()
    {
        QTest::addColumn<QString>("squatter");
        QTest::newRow("symlink to a directory") << u"symlink"_s;
        QTest::newRow("plain file") << u"file"_s;
        QTest::newRow("directory others can enter") << u"open directory"_s;
    }

    void refusesANameThatIsNotOurPrivateDirectory()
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
        StandardPathProvider paths(_systemTemp->path());
        QCOMPARE(paths.temporaryDirectory(), std::nullopt);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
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

#include "features/transfer_screen/application/part_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ExistingTarget)
Q_DECLARE_METATYPE(PartNaming)

namespace {

// A directory to place files in, inside a private root that also holds what links there point at.
class PlaceDirectory {
public:
    // One level below the root, so the link target at outsidePath() never shows up in entries().
    PlaceDirectory() { QDir(_root.path()).mkdir(u"dir"_s); }

    QString path() const { return _root.filePath(u"dir"_s); }
    QString filePath(const QString &name) const { return path() + u'/' + name; }
    QString outsidePath() const { return _root.filePath(u"outside.txt"_s); }
    // Every entry of the directory, hidden ones included.
    QStringList entries() const
    {
        // Without QDir::System a dangling link would be left out of the list.
        return QDir(path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir _root;
};

// The marker keeps a file that cannot be opened distinct from an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable"_ba;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

std::optional<QString> writeAndPlace(const QString &directory, const QString &name, const QByteArray &content,
    ExistingTarget existing, PartNaming naming)
{
    const std::unique_ptr<PartFile> file = PartFile::create(directory, name, naming);
    if (!file || !file->write(content))
        return std::nullopt;
    return file->place(existing, Durability::Synced);
}

// Both ways a part file is written: unnamed, as the file systems here allow, and under the hidden name used where
// O_TMPFILE is missing.
constexpr std::pair<PartNaming, const char *> namings[] {
    { PartNaming::UnnamedIfSupported, "unnamed" },
    { PartNaming::Named, "named" },
};

void addNamingRows()
{
    QTest::addColumn<PartNaming>("naming");
    for (const auto &[naming, way] : namings)
        QTest::newRow(way) << naming;
}

} // namespace

// A part file on real files: it has no whole file's name while written, and its final name never replaces (with Keep)
// or writes through (ever) what was there.
class TestPartFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeWhereTheNameIsTaken_data()
    {
        QTest::addColumn<PartNaming>("naming");
        QTest::addColumn<QString>("occupant"); // what is at "a.txt" before
        QTest::addColumn<ExistingTarget>("existing");
        QTest::addColumn<QString>("placedName"); // empty: placing fails
        QTest::addColumn<QStringList>("entries"); // the directory afterwards

        const QStringList both { u"a (1).txt"_s, u"a.txt"_s };
        const QStringList one { u"a.txt"_s };
        const auto keep = ExistingTarget::Keep;
        const auto replace = ExistingTarget::Replace;
        for (const auto &[naming, way] : namings) {
            const auto row = [way](const char *name) -> QTestData & { return QTest::addRow("%s, %s", way, name); };
            row("keep, free") << naming << u"nothing"_s << keep << u"a.txt"_s << one;
            row("keep, a file") << naming << u"file"_s << keep << u"a (1).txt"_s << both;
            row("keep, a dangling link") << naming << u"dangling link"_s << keep << u"a (1).txt"_s << both;
            row("keep, a link to a file") << naming << u"link to a file"_s << keep << u"a (1).txt"_s << both;
            row("keep, a directory") << naming << u"directory"_s << keep << u"a (1).txt"_s << both;
            row("replace, free") << naming << u"nothing"_s << replace << u"a.txt"_s << one;
            row("replace, a file") << naming << u"file"_s << replace << u"a.txt"_s << one;
            row("replace, a dangling link") << naming << u"dangling link"_s << replace << u"a.txt"_s << one;
            row("replace, a link to a file") << naming << u"link to a file"_s << replace << u"a.txt"_s << one;
            row("replace, a directory fails") << naming << u"directory"_s << replace << QString() << one;
        }
    }
    void placeWhereTheNameIsTaken()
    {
        QFETCH(PartNaming, naming);
        QFETCH(QString, occupant);
        QFETCH(ExistingTarget, existing);
        QFETCH(QString, placedName);
        QFETCH(QStringList, entries);
        const PlaceDirectory directory;
        const QString taken = directory.filePath(u"a.txt"_s);
        if (occupant == "file"_L1)
            QVERIFY(writeFile(taken, "theirs"));
        if (occupant == "link to a file"_L1)
            QVERIFY(writeFile(directory.outsidePath(), "theirs"));
        if (occupant.contains("link"_L1))
            QVERIFY(QFile::link(directory.outsidePath(), taken));
        if (occupant == "directory"_L1)
            QVERIFY(QDir().mkdir(taken));
        const bool outsideExisted = QFileInfo::exists(directory.outsidePath());

        const std::optional<QString> placed = writeAndPlace(directory.path(), u"a.txt"_s, "ours", existing, naming);

        QCOMPARE(placed.value_or(QString()), placedName.isEmpty() ? QString() : directory.filePath(placedName));
        if (placed) {
            QVERIFY(!QFileInfo(*placed).isSymLink());
            QCOMPARE(contentOf(*placed), "ours"_ba);
        }
        QCOMPARE(directory.entries(), entries);
        QCOMPARE(QFileInfo::exists(directory.outsidePath()), outsideExisted);
        if (outsideExisted)
            QCOMPARE(contentOf(directory.outsidePath()), "theirs"_ba);
        if (occupant == "file"_L1 && existing == ExistingTarget::Keep)
            QCOMPARE(contentOf(taken), "theirs"_ba);
    }

    // While a file is written its final name is free and no name in the directory stands for it but a hidden one where
    // it must have a name; a file dropped before it is placed leaves nothing.
    void unplacedFileLeavesNothing_data() { addNamingRows(); }
    void unplacedFileLeavesNothing()
    {
        QFETCH(PartNaming, naming);
        const PlaceDirectory directory;
        auto file = PartFile::create(directory.path(), u"a.txt"_s, naming);
        QVERIFY(file);
        QVERIFY(file->write("half"));

        const QStringList whileWritten = directory.entries();
        file.reset();

        if (naming == PartNaming::Named) {
            QCOMPARE(whileWritten.size(), 1);
            QVERIFY2(whileWritten.at(0).startsWith(u".a.txt.part-"_s), qPrintable(whileWritten.at(0)));
        } else {
            QCOMPARE(whileWritten, QStringList());
        }
        QCOMPARE(directory.entries(), QStringList());
    }

    // Files of one name placed at the same moment from several threads each get a name of their own, whole.
    void sameNamePlacedAtOnce_data() { addNamingRows(); }
    void sameNamePlacedAtOnce()
    {
        QFETCH(PartNaming, naming);
        const PlaceDirectory directory;
        constexpr int count = 8;
        QSemaphore written;
        QSemaphore go;
        QList<std::optional<QString>> placed(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                auto file = PartFile::create(directory.path(), u"same.txt"_s, naming);
                const bool ok = file && file->write(QByteArray(256 * 1024, char('a' + i)));
                written.release();
                go.acquire();
                if (ok)
                    placed[i] = file->place(ExistingTarget::Keep, Durability::Flushed);
            });
        }
        written.acquire(count);
        go.release(count);
        for (std::thread &thread : threads)
            thread.join();

        QStringList names;
        for (int i = 0; i < count; ++i) {
            QVERIFY(placed.at(i));
            QCOMPARE(contentOf(*placed.at(i)), QByteArray(256 * 1024, char('a' + i)));
            names.append(QFileInfo(*placed.at(i)).fileName());
        }
        names.sort();
        QStringList expected { u"same.txt"_s };
        for (int number = 1; number < count; ++number)
            expected.append(u"same (%1).txt"_s.arg(number));
        expected.sort();
        QCOMPARE(names, expected);
        QCOMPARE(directory.entries().size(), count);
    }
};

QTEST_GUILESS_MAIN(TestPartFile)
#include "test_part_file.moc"

/*
 * Checks what a FileRowsModel set over a FileListModel reports for a row: picture kind, subtitle,
 * details text, progress and flags, all derived from one FileEntry. Most tests list a single
 * shared entry, put the rows model on top and read roles through index 0. The tests about changes
 * write to the entry through its shared pointer and then call entryChanged, because a plain field
 * write tells no model anything; a spy on dataChanged then shows which roles were announced. The
 * expected sizes, rates and times hold only under the US English locale set in initTestCase.
 */
#include "features/transfer_screen/presentation/controller/file_list_model.h"
#include "features/transfer_screen/presentation/ui/file_rows_model.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A 200 MB file that appeared at 14:05, listed alone.
struct OneRow {
    // The entry is moved into a shared pointer that the fixture keeps, so a test can go on
    // changing the very object that the list holds.
    explicit OneRow(FileEntry listed)
        : entry(std::make_shared<FileEntry>(std::move(listed)))
    {
        // The entry is listed before the rows model gets its source, so the row is there from the
        // start and no insertion has to pass through the proxy.
        files.append(this->entry);
        rows.setSourceModel(&files);
    }

    QVariant value(FileRowsModel::Role role) const { return rows.index(0, 0).data(role); }
    // The details as read, without the marks that keep each part on one line.
    QString details() const
    {
        // QChar::Nbsp becomes an ordinary space and U+2060, the word joiner, is dropped because it
        // has no width. Expected strings can then be typed with plain spaces.
        return value(FileRowsModel::DetailsRole).toString().replace(QChar::Nbsp, u' ').remove(QChar(0x2060));
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // rows model goes before the source model it points to.
    FileEntryPtr entry;
    FileListModel files;
    FileRowsModel rows;
};

// The name shown stays "movie.mkv" while diskName sets the last part of the path, which lets a row
// test a file that lies on disk under another name.
FileEntry largeFile(FileState state, bool isSent, const QString &diskName = u"movie.mkv"_s)
{
    FileEntry entry { u"movie.mkv"_s, u"/tmp/x/"_s + diskName, isSent, false };
    // Units are decimal: 200,000,000 bytes reads as "200.0 MB".
    entry.size = 200'000'000;
    entry.state = state;
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(14, 5));
    return entry;
}

} // namespace

// Makes FileEntry known to the meta-type system, so addColumn and QFETCH can carry it in test
// data. The macro has to stand at global scope, hence its place outside the unnamed namespace.
Q_DECLARE_METATYPE(FileEntry)

class FileRowsModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the decimal point and the 12-hour clock, so that 14:05 reads "2:05 PM" whatever the
    // machine's own locale is.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void isImageLooksOnlyAtTheNamesEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper case") << QStringLiteral("PHOTO.JPG") << true;
        QTest::newRow("mixed case jpeg") << QStringLiteral("scan.Jpeg") << true;
        QTest::newRow("png") << QStringLiteral("a.png") << true;
        QTest::newRow("gif") << QStringLiteral("a.gif") << true;
        QTest::newRow("webp") << QStringLiteral("a.webp") << true;
        // The last three refusals differ in kind from plain text: here the known ending is not the
        // last one, "png" has no point before it, and "a.jpgx" merely begins like a known ending.
        QTest::newRow("image inside an archive") << QStringLiteral("image.png.zip") << false;
        QTest::newRow("no point") << QStringLiteral("png") << false;
        QTest::newRow("text") << QStringLiteral("notes.txt") << false;
        QTest::newRow("point in the middle only") << QStringLiteral("a.jpgx") << false;
    }

    void isImageLooksOnlyAtTheNamesEnding()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(FileRowsModel::isImage(name), image);
    }

    void rowShowsPictureAndSubtitleForEachState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isSent");
        QTest::addColumn<bool>("isSaved");
        QTest::addColumn<QString>("pictureKind");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("sent file") << QStringLiteral("a.txt") << true << false << QStringLiteral("upload")
                                   << QStringLiteral("sent");
        // The saved flag has no effect on a sent file; it only tells "not saved" from "received"
        // for files that came in.
        QTest::newRow("sent file saved elsewhere")
            << QStringLiteral("a.txt") << true << true << QStringLiteral("upload") << QStringLiteral("sent");
        QTest::newRow("received, not saved")
            << QStringLiteral("a.txt") << false << false << QStringLiteral("document") << QStringLiteral("not saved");
        QTest::newRow("received and saved")
            << QStringLiteral("a.txt") << false << true << QStringLiteral("document") << QStringLiteral("received");
        // An image gets the thumbnail in either direction, while its subtitle still follows isSent
        // and isSaved.
        QTest::newRow("sent image") << QStringLiteral("a.png") << true << false << QStringLiteral("thumbnail")
                                    << QStringLiteral("sent");
        QTest::newRow("received image") << QStringLiteral("a.png") << false << false << QStringLiteral("thumbnail")
                                        << QStringLiteral("not saved");
    }

    void rowShowsPictureAndSubtitleForEachState()
    {
        QFETCH(QString, name);
        QFETCH(bool, isSent);
        QFETCH(bool, isSaved);
        QFETCH(QString, pictureKind);
        QFETCH(QString, subtitle);
        FileListModel files;
        // The entry's state is left at its default, which yields the same subtitles as
        // FileState::Done does in the tests below.
        files.append(
            std::make_shared<FileEntry>(FileEntry { name, QStringLiteral("/tmp/x/") + name, isSent, isSaved }));
        FileRowsModel rows;
        rows.setSourceModel(&files);
        const QModelIndex row = rows.index(0, 0);
        QCOMPARE(row.data(FileRowsModel::PictureKindRole).toString(), pictureKind);
        QCOMPARE(row.data(FileRowsModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(row.data(FileRowsModel::FileUrlRole).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/x/") + name));
        // QML reads the role by this string, so renaming it would break bindings without a compile
        // error.
        QCOMPARE(rows.roleNames().value(FileRowsModel::SubtitleRole), QByteArray("subtitle"));
    }

    void rowSaysWhereTheFileStands_data()
    {
        QTest::addColumn<FileEntry>("entry");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("canCancel");
        QTest::addColumn<bool>("isDone");

        QTest::newRow("waiting") << largeFile(FileState::Waiting, true) << u"Waiting"_s << u"200.0 MB · 2:05 PM"_s
                                 << true << false;
        // No rate is set, so the details stop after the amounts, with neither speed nor time left.
        FileEntry started = largeFile(FileState::Moving, true);
        started.bytesDone = 512;
        QTest::newRow("moving, rate not yet known")
            << started << u"Sending"_s << u"512 bytes of 200.0 MB"_s << true << false;
        // The time left is (200,000,000 - 12,345,678) / 8,100,000, about 23.2 s, which goes up to
        // the next step of five and reads "25 s left".
        FileEntry receiving = largeFile(FileState::Moving, false);
        receiving.bytesDone = 12'345'678;
        receiving.bytesPerSecond = 8'100'000;
        QTest::newRow("moving at a known rate")
            << receiving << u"Receiving"_s << u"12.3 MB of 200.0 MB · 8.1 MB/s · 25 s left"_s << true << false;
        FileEntry cancelled = largeFile(FileState::Cancelled, true);
        QTest::newRow("cancelled here") << cancelled << u"Cancelled"_s << u"200.0 MB · 2:05 PM"_s << false << false;
        // The row above already holds its own copy of the entry, so this change reaches only the
        // next row.
        cancelled.endedByPeer = true;
        QTest::newRow("cancelled by the peer")
            << cancelled << u"Cancelled by the peer"_s << u"200.0 MB · 2:05 PM"_s << false << false;
        // The disk name differs here too, yet no "saved as" part is expected: that part belongs to
        // a file that is done.
        QTest::newRow("failed") << largeFile(FileState::Failed, false, u"movie.mkv.part"_s) << u"Not completed"_s
                                << u"200.0 MB · 2:05 PM"_s << false << false;
        QTest::newRow("done, sent") << largeFile(FileState::Done, true) << u"sent"_s << u"200.0 MB · 2:05 PM"_s << false
                                    << true;
        QTest::newRow("done, received under another name")
            << largeFile(FileState::Done, false, u"movie (1).mkv"_s) << u"not saved"_s
            << u"200.0 MB · 2:05 PM · saved as movie (1).mkv"_s << false << true;
        FileEntry kept = largeFile(FileState::Done, false);
        // A null time drops its part of the details, and a size below 1000 is given in bytes.
        kept.time = {};
        kept.size = 900;
        QTest::newRow("done, kept without a time") << kept << u"not saved"_s << u"900 bytes"_s << false << true;
    }

    void rowSaysWhereTheFileStands()
    {
        QFETCH(FileEntry, entry);
        QFETCH(QString, subtitle);
        QFETCH(QString, details);
        QFETCH(bool, canCancel);
        QFETCH(bool, isDone);
        const OneRow row(entry);
        QCOMPARE(row.value(FileRowsModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(row.details(), details);
        QCOMPARE(row.value(FileRowsModel::CanCancelRole).toBool(), canCancel);
        QCOMPARE(row.value(FileRowsModel::IsDoneRole).toBool(), isDone);
        // The divisor is the size set by largeFile. The row with 900 bytes fits as well because
        // nothing sets its bytesDone, and 0 over either size is 0.
        QCOMPARE(row.value(FileRowsModel::ProgressRole).toDouble(), entry.bytesDone / 200'000'000.0);
    }

    void timeLeftIsRoundedToStepsThatDoNotFlicker_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("done any moment") << qint64(0) << u"1 s left"_s;
        QTest::newRow("exact under ten") << qint64(9) << u"9 s left"_s;
        QTest::newRow("up to five") << qint64(11) << u"15 s left"_s;
        QTest::newRow("on a step") << qint64(20) << u"20 s left"_s;
        // Rounding can carry into the next unit: 56 goes up to 60 s and reads "1 min left", as
        // 3599 s reads "1 h left" and not "60 min left".
        QTest::newRow("nearly a minute") << qint64(56) << u"1 min left"_s;
        QTest::newRow("minutes up") << qint64(61) << u"2 min left"_s;
        QTest::newRow("nearly an hour") << qint64(3599) << u"1 h left"_s;
        // This is 7501 s, or 2 h 5 min 1 s; the single second over pushes the minutes up to 6.
        QTest::newRow("hours and minutes") << qint64(2 * 3600 + 5 * 60 + 1) << u"2 h 6 min left"_s;
    }

    void timeLeftIsRoundedToStepsThatDoNotFlicker()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(FileRowsModel::timeLeftText(seconds), text);
    }

    void progressChangesEveryDerivedRole()
    {
        OneRow row(largeFile(FileState::Moving, true));
        QSignalSpy changed(&row.rows, &QAbstractItemModel::dataChanged);
        row.entry->bytesDone = 100'000'000;
        row.files.entryChanged(row.entry);
        // Argument 2 of dataChanged is the list of changed roles. The views refresh by that list,
        // so a derived role left out of it would keep its old text on screen.
        const QList<int> roles = changed.last().at(2).value<QList<int>>();
        QVERIFY(roles.contains(FileRowsModel::DetailsRole) && roles.contains(FileRowsModel::ProgressRole));
        QCOMPARE(row.value(FileRowsModel::ProgressRole).toDouble(), 0.5);
        row.entry->state = FileState::Done;
        row.files.entryChanged(row.entry);
        QVERIFY(row.value(FileRowsModel::IsDoneRole).toBool());
    }

    void aSavedEntryChangesTheDerivedRolesToo()
    {
        FileListModel files;
        const FileEntryPtr entry = std::make_shared<FileEntry>(
            FileEntry { QStringLiteral("a.txt"), QStringLiteral("/tmp/a.txt"), false, false });
        files.append(entry);
        FileRowsModel rows;
        rows.setSourceModel(&files);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        entry->isSaved = true;
        files.entryChanged(entry);
        // Checked first because last() must not be called on an empty list.
        QVERIFY(changed.size() >= 1);
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(FileRowsModel::SubtitleRole));
        QCOMPARE(rows.index(0, 0).data(FileRowsModel::SubtitleRole).toString(), QStringLiteral("received"));
    }
};

QTEST_GUILESS_MAIN(FileRowsModelTest)
#include "test_file_rows_model.moc"

#include "features/transfer_screen/presentation/controller/file_list_model.h"
#include "features/transfer_screen/presentation/ui/file_rows_model.h"

#include <QSignalSpy>
#include <QTest>

class FileRowsModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isImageLooksOnlyAtTheNamesEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper case") << QStringLiteral("PHOTO.JPG") << true;
        QTest::newRow("mixed case jpeg") << QStringLiteral("scan.Jpeg") << true;
        QTest::newRow("png") << QStringLiteral("a.png") << true;
        QTest::newRow("gif") << QStringLiteral("a.gif") << true;
        QTest::newRow("webp") << QStringLiteral("a.webp") << true;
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
        QTest::newRow("sent file saved elsewhere")
            << QStringLiteral("a.txt") << true << true << QStringLiteral("upload") << QStringLiteral("sent");
        QTest::newRow("received, not saved")
            << QStringLiteral("a.txt") << false << false << QStringLiteral("document") << QStringLiteral("not saved");
        QTest::newRow("received and saved")
            << QStringLiteral("a.txt") << false << true << QStringLiteral("document") << QStringLiteral("received");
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
        files.append(
            std::make_shared<FileEntry>(FileEntry { name, QStringLiteral("/tmp/x/") + name, isSent, isSaved }));
        FileRowsModel rows;
        rows.setSourceModel(&files);
        const QModelIndex row = rows.index(0, 0);
        QCOMPARE(row.data(FileRowsModel::PictureKindRole).toString(), pictureKind);
        QCOMPARE(row.data(FileRowsModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(row.data(FileRowsModel::FileUrlRole).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/x/") + name));
        QCOMPARE(rows.roleNames().value(FileRowsModel::SubtitleRole), QByteArray("subtitle"));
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
        QVERIFY(changed.size() >= 1);
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(FileRowsModel::SubtitleRole));
        QCOMPARE(rows.index(0, 0).data(FileRowsModel::SubtitleRole).toString(), QStringLiteral("received"));
    }
};

QTEST_GUILESS_MAIN(FileRowsModelTest)
#include "test_file_rows_model.moc"

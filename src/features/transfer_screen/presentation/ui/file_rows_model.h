#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"

#include <QIdentityProxyModel>
#include <QtQml/qqmlregistration.h>

// The files tab's rows: the controller's file list with what each row shows derived from its entry. Adds the roles
// "isImage", "subtitle" (where the file stands: "sent", "not saved", "received" once done, else "Waiting", "Sending",
// "Receiving", "Cancelled", "Cancelled by the peer" or "Not completed"), "details" (size, time and the name on disk;
// while moving, the bytes done, the rate and the time left), "progress" (0 to 1), "isMoving", "canCancel" (waiting or
// moving),
// "isDone", "pictureKind" ("thumbnail", "upload" or "document") and "fileUrl" (the entry's current path as a local
// file URL) to the roles of its source, a FileListModel.
class FileRowsModel : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the transfer screen's state")

public:
    enum Role {
        IsImageRole = Qt::UserRole + 100,
        SubtitleRole,
        DetailsRole,
        ProgressRole,
        IsMovingRole,
        CanCancelRole,
        IsDoneRole,
        PictureKindRole,
        FileUrlRole
    };

    explicit FileRowsModel(QObject *parent = nullptr);

    // Only the name counts, never the content: it ends in a point and png, jpg, jpeg, gif or webp, in any case.
    static bool isImage(const QString &name);
    static QString subtitle(const FileEntry &entry);
    // `diskName` is the name on disk when it differs from the announced one, else empty.
    static QString details(const FileEntry &entry, const QString &diskName);
    // "12.3 MB of 200.0 MB", then the rate and the time left once the rate is known.
    static QString progressText(qint64 bytesDone, qint64 size, double bytesPerSecond);
    // Exact under ten seconds, then in steps of five seconds, whole minutes, and hours with minutes: finer steps
    // would only flicker as the rate wobbles.
    static QString timeLeftText(qint64 seconds);
    static QString pictureKind(const QString &name, bool isSent);

    void setSourceModel(QAbstractItemModel *model) override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The entry behind a source row; null when the source is not a file list.
    FileEntryPtr _entryAt(const QModelIndex &source) const;
};

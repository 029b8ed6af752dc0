#pragma once

#include <QIdentityProxyModel>
#include <QtQml/qqmlregistration.h>

// The files tab's rows: the controller's file list with what each row shows derived from its entry. Adds the roles
// "isImage", "subtitle" ("sent", "not saved" or "received"), "pictureKind" ("thumbnail", "upload" or "document")
// and "fileUrl" (the entry's current path as a local file URL) to the source's "name", "path", "isSent", "isSaved".
class FileRowsModel : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the transfer screen's state")

public:
    enum Role { IsImageRole = Qt::UserRole + 100, SubtitleRole, PictureKindRole, FileUrlRole };

    explicit FileRowsModel(QObject *parent = nullptr);

    // Only the name counts, never the content: it ends in a point and png, jpg, jpeg, gif or webp, in any case.
    static bool isImage(const QString &name);
    static QString subtitle(bool isSent, bool isSaved, bool isMissing = false);
    static QString pictureKind(const QString &name, bool isSent);

    void setSourceModel(QAbstractItemModel *model) override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariant _sourceValue(const QModelIndex &index, const QByteArray &roleName) const;
};

#include "features/transfer_screen/presentation/ui/file_rows_model.h"

#include <QRegularExpression>
#include <QUrl>

FileRowsModel::FileRowsModel(QObject *parent)
    : QIdentityProxyModel(parent)
{ }

bool FileRowsModel::isImage(const QString &name)
{
    static const QRegularExpression imageName(QStringLiteral("\\.(png|jpe?g|gif|webp)$"));
    return imageName.match(name.toLower()).hasMatch();
}

QString FileRowsModel::subtitle(bool isSent, bool isSaved, bool isMissing)
{
    if (isMissing)
        return QStringLiteral("file no longer there");
    if (isSent)
        return QStringLiteral("sent");
    return isSaved ? QStringLiteral("received") : QStringLiteral("not saved");
}

QString FileRowsModel::pictureKind(const QString &name, bool isSent)
{
    if (isImage(name))
        return QStringLiteral("thumbnail");
    return isSent ? QStringLiteral("upload") : QStringLiteral("document");
}

void FileRowsModel::setSourceModel(QAbstractItemModel *model)
{
    if (sourceModel())
        disconnect(sourceModel(), &QAbstractItemModel::dataChanged, this, nullptr);
    QIdentityProxyModel::setSourceModel(model);
    if (!model)
        return;
    // A saved entry changes the source's "path" or "isSaved"; the rows derived from them change too.
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            Q_EMIT dataChanged(
                mapFromSource(topLeft), mapFromSource(bottomRight), { SubtitleRole, PictureKindRole, FileUrlRole });
        });
}

QVariant FileRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QModelIndex source = mapToSource(index);
    switch (role) {
    case IsImageRole:
        return isImage(_sourceValue(source, "name").toString());
    case SubtitleRole:
        return subtitle(_sourceValue(source, "isSent").toBool(), _sourceValue(source, "isSaved").toBool(),
            _sourceValue(source, "isMissing").toBool());
    case PictureKindRole:
        return pictureKind(_sourceValue(source, "name").toString(), _sourceValue(source, "isSent").toBool());
    case FileUrlRole:
        return QUrl::fromLocalFile(_sourceValue(source, "path").toString());
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QHash<int, QByteArray> FileRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(IsImageRole, "isImage");
    names.insert(SubtitleRole, "subtitle");
    names.insert(PictureKindRole, "pictureKind");
    names.insert(FileUrlRole, "fileUrl");
    return names;
}

QVariant FileRowsModel::_sourceValue(const QModelIndex &index, const QByteArray &roleName) const
{
    const int role = sourceModel()->roleNames().key(roleName, -1);
    return role < 0 ? QVariant() : index.data(role);
}

/*
 * Shows shared file entries as list rows. The model holds the same objects that the transfer side
 * changes in place, so a view learns of a change only when `entryChanged` is called. A hash from
 * entry address to row finds that row without a search. It stays right because rows are added only
 * at the end and removed only all together; inserting or removing in the middle would need every
 * later row renumbered.
 */
#include "features/transfer_screen/presentation/controller/file_list_model.h"

#include <QFileInfo>

QString FileListModel::stateName(FileState state)
{
    switch (state) {
    case FileState::Waiting:
        return QStringLiteral("waiting");
    case FileState::Moving:
        return QStringLiteral("moving");
    case FileState::Done:
        return QStringLiteral("done");
    case FileState::Cancelled:
        return QStringLiteral("cancelled");
    case FileState::Failed:
        return QStringLiteral("failed");
    }
    Q_UNREACHABLE();
    return {};
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(_entries.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileEntry &entry = *_entries.at(index.row());
    switch (role) {
    case NameRole:
        return entry.name;
    case PathRole:
        return entry.path;
    case IsSentRole:
        return entry.isSent;
    case IsSavedRole:
        return entry.isSaved;
    case IsMissingRole:
        return entry.isMissing;
    case SizeRole:
        return entry.size;
    case BytesDoneRole:
        return entry.bytesDone;
    case BytesPerSecondRole:
        return entry.bytesPerSecond;
    case StateRole:
        return stateName(entry.state);
    case EndedByPeerRole:
        return entry.endedByPeer;
    case TimeRole:
        return entry.time;
    // Tells the view when the file on disk goes by another name: entry "a.txt" stored at "/x/a
    // (1).txt" gives "a (1).txt", and equal names give an empty string.
    case DiskNameRole: {
        const QString diskName = QFileInfo(entry.path).fileName();
        return diskName == entry.name ? QString() : diskName;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    return { { NameRole, "name" }, { PathRole, "path" }, { IsSentRole, "isSent" }, { IsSavedRole, "isSaved" },
        { IsMissingRole, "isMissing" }, { SizeRole, "size" }, { BytesDoneRole, "bytesDone" },
        { BytesPerSecondRole, "bytesPerSecond" }, { StateRole, "state" }, { EndedByPeerRole, "endedByPeer" },
        { TimeRole, "time" }, { DiskNameRole, "diskName" } };
}

void FileListModel::append(const FileEntryPtr &entry)
{
    const int row = static_cast<int>(_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    _entries.append(entry);
    // The raw pointer is a usable key because the list above shares ownership, so a listed entry's
    // address cannot be reused by another one.
    _rows.insert(entry.get(), row);
    endInsertRows();
}

void FileListModel::clear()
{
    // Both containers empty inside one reset, so no view sees rows that the hash no longer knows.
    beginResetModel();
    _entries.clear();
    _rows.clear();
    endResetModel();
}

void FileListModel::entryChanged(const FileEntryPtr &entry)
{
    const auto found = _rows.constFind(entry.get());
    if (found == _rows.constEnd())
        return;
    const QModelIndex changed = index(*found);
    Q_EMIT dataChanged(changed, changed);
}

#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// Every file sent or received with the peer, for QML, oldest first. Roles "name", "path", "isSent", "isSaved",
// "isMissing", "size", "bytesDone", "bytesPerSecond", "state" (see `stateName`), "endedByPeer", "time" and "diskName"
// (the name the file has on disk, empty when it is the announced name). Entries are appended, or all removed at once;
// an entry changed in place is announced with `entryChanged`.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        IsSentRole,
        IsSavedRole,
        IsMissingRole,
        SizeRole,
        BytesDoneRole,
        BytesPerSecondRole,
        StateRole,
        EndedByPeerRole,
        TimeRole,
        DiskNameRole
    };

    using QAbstractListModel::QAbstractListModel;

    // "waiting", "moving", "done", "cancelled" or "failed".
    static QString stateName(FileState state);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const FileEntryPtr &entry);
    void clear();
    // Emits dataChanged for the row of `entry` after it changed in place; nothing if it is not listed.
    void entryChanged(const FileEntryPtr &entry);
    const QList<FileEntryPtr> &entries() const { return _entries; }
    bool contains(const FileEntryPtr &entry) const { return _rows.contains(entry.get()); }

private:
    QList<FileEntryPtr> _entries;
    QHash<const FileEntry *, int> _rows;
};

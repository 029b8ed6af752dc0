/*
 * Computes what a row shows on demand: `data` maps the row to its source entry and hands it to the
 * static helpers, storing no result. Roles below `IsImageRole`, and rows without an entry, go to
 * the base class. A change in the source is announced again for the derived roles by the
 * connection made in `setSourceModel`, so a new role that depends on an entry's changing fields
 * belongs in that list too.
 */
#include "features/transfer_screen/presentation/ui/file_rows_model.h"

#include "features/transfer_screen/presentation/controller/data_size.h"

#include "features/transfer_screen/presentation/controller/file_list_model.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A narrow row wraps the details only between parts: "9.8 MB/s" broken after its slash or space reads as nonsense.
QString joined(QStringList parts)
{
    // Runs before the join, so the plain spaces around the separator remain as the places to wrap.
    for (QString &part : parts)
        part.replace(u' ', QChar::Nbsp).replace(u"/"_s, u"/\u2060"_s);
    return parts.join(u" · "_s);
}

// Integer division drops the remainder after the value was raised by step - 1: 12 in steps of 5
// gives 16 / 5 * 5 = 15, while 15 stays 15. Expects a value of zero or more.
qint64 roundedUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

} // namespace

FileRowsModel::FileRowsModel(QObject *parent)
    : QIdentityProxyModel(parent)
{ }

bool FileRowsModel::isImage(const QString &name)
{
    static const QRegularExpression imageName(QStringLiteral("\\.(png|jpe?g|gif|webp)$"));
    return imageName.match(name.toLower()).hasMatch();
}

QString FileRowsModel::subtitle(const FileEntry &entry)
{
    switch (entry.state) {
    case FileState::Waiting:
        return tr("Waiting");
    case FileState::Moving:
        return entry.isSent ? tr("Sending") : tr("Receiving");
    case FileState::Cancelled:
        return entry.endedByPeer ? tr("Cancelled by the peer") : tr("Cancelled");
    case FileState::Failed:
        return tr("Not completed");
    case FileState::Done:
        break;
    }
    // Only a finished file gets here. A missing file is reported first, whether it was sent or
    // received.
    if (entry.isMissing)
        return tr("file no longer there");
    if (entry.isSent)
        return tr("sent");
    return entry.isSaved ? tr("received") : tr("not saved");
}

QString FileRowsModel::details(const FileEntry &entry, const QString &diskName)
{
    if (entry.state == FileState::Moving)
        return progressText(entry.bytesDone, entry.size, entry.bytesPerSecond);
    QStringList parts { decimalDataSize(entry.size) };
    if (entry.time.isValid())
        parts << QLocale().toString(entry.time.toLocalTime().time(), QLocale::ShortFormat);
    if (entry.state == FileState::Done && !diskName.isEmpty())
        parts << tr("saved as %1").arg(diskName);
    return joined(parts);
}

QString FileRowsModel::progressText(qint64 bytesDone, qint64 size, double bytesPerSecond)
{
    QStringList parts { tr("%1 of %2").arg(decimalDataSize(bytesDone), decimalDataSize(size)) };
    // Without a rate there is nothing to divide by, so both parts are left out. With 150 MB to go
    // at 10 MB/s they read as the rate and "15 s left".
    if (bytesPerSecond > 0) {
        parts << tr("%1/s").arg(decimalDataSize(std::llround(bytesPerSecond)));
        parts << timeLeftText(std::llround(std::ceil(static_cast<double>(size - bytesDone) / bytesPerSecond)));
    }
    return joined(parts);
}

QString FileRowsModel::timeLeftText(qint64 seconds)
{
    if (seconds < 10)
        return tr("%1 s left").arg(std::max<qint64>(seconds, 1));
    // Stops at 55 because 56 would round up to "60 s left"; from 55 on the text is "1 min left".
    if (seconds < 55)
        return tr("%1 s left").arg(roundedUp(seconds, 5));
    // Rounding to minutes comes before the choice of unit, so 3541 seconds become 60 minutes and
    // read "1 h left", never "60 min left". 3700 seconds become 62 minutes, "1 h 2 min left".
    const qint64 minutes = roundedUp(seconds, 60) / 60;
    if (minutes < 60)
        return tr("%1 min left").arg(minutes);
    if (minutes % 60 == 0)
        return tr("%1 h left").arg(minutes / 60);
    return tr("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString FileRowsModel::pictureKind(const QString &name, bool isSent)
{
    if (isImage(name))
        return QStringLiteral("thumbnail");
    return isSent ? QStringLiteral("upload") : QStringLiteral("document");
}

void FileRowsModel::setSourceModel(QAbstractItemModel *model)
{
    // Has to come before the base class switches models: afterwards `sourceModel()` names the new
    // one, and the old model would go on announcing changes through this proxy.
    if (sourceModel())
        disconnect(sourceModel(), &QAbstractItemModel::dataChanged, this, nullptr);
    QIdentityProxyModel::setSourceModel(model);
    if (!model)
        return;
    // An entry that moves, ends or is saved changes the source's roles; the rows derived from them change too.
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            // `IsImageRole` is left out because it depends on the name alone.
            Q_EMIT dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight),
                { SubtitleRole, DetailsRole, ProgressRole, IsMovingRole, CanCancelRole, IsDoneRole, PictureKindRole,
                    FileUrlRole });
        });
}

QVariant FileRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QModelIndex source = mapToSource(index);
    const FileEntryPtr entry = _entryAt(source);
    // The source's own roles stay below `IsImageRole`; with a source that is not a file list, the
    // derived roles fall through here as well.
    if (!entry || role < IsImageRole)
        return QIdentityProxyModel::data(index, role);
    switch (role) {
    case IsImageRole:
        return isImage(entry->name);
    case SubtitleRole:
        return subtitle(*entry);
    case DetailsRole:
        return details(*entry, source.data(FileListModel::DiskNameRole).toString());
    case ProgressRole:
        // A size of zero gives 0 instead of a division by zero.
        return entry->size > 0 ? static_cast<double>(entry->bytesDone) / static_cast<double>(entry->size) : 0.0;
    case IsMovingRole:
        return entry->state == FileState::Moving;
    case CanCancelRole:
        return entry->state == FileState::Waiting || entry->state == FileState::Moving;
    case IsDoneRole:
        return entry->state == FileState::Done;
    case PictureKindRole:
        return pictureKind(entry->name, entry->isSent);
    case FileUrlRole:
        return QUrl::fromLocalFile(entry->path);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QHash<int, QByteArray> FileRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(IsImageRole, "isImage");
    names.insert(SubtitleRole, "subtitle");
    names.insert(DetailsRole, "details");
    names.insert(ProgressRole, "progress");
    names.insert(IsMovingRole, "isMoving");
    names.insert(CanCancelRole, "canCancel");
    names.insert(IsDoneRole, "isDone");
    names.insert(PictureKindRole, "pictureKind");
    names.insert(FileUrlRole, "fileUrl");
    return names;
}

FileEntryPtr FileRowsModel::_entryAt(const QModelIndex &source) const
{
    // `value` returns a null entry for a row outside the list, where `at` would assert.
    const auto *files = qobject_cast<const FileListModel *>(sourceModel());
    return files && source.isValid() ? files->entries().value(source.row()) : nullptr;
}

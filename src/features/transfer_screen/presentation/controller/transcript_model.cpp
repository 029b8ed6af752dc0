/*
 * Keeps the transcript as two parallel lists, the text of each line and its stamp, which share the
 * row number as index. Appending and clearing touch both lists between the begin and end calls of
 * the model, and the other changes alter one row in place and announce just the roles they affect.
 * A row number therefore stays valid until the transcript is cleared, and callers may hold on to
 * it.
 */
#include "features/transfer_screen/presentation/controller/transcript_model.h"

#include "features/transfer_screen/presentation/controller/text_links.h"
#include "features/transfer_screen/presentation/controller/text_pages.h"

#include <QLocale>

TranscriptModel::TranscriptModel(std::function<QDateTime()> clock, QObject *parent)
    : QAbstractListModel(parent)
    , _clock(std::move(clock))
{ }

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_lines.size());
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &line = _lines.at(index.row());
    const Stamp &stamp = _stamps.at(index.row());
    switch (role) {
    case TextRole:
        return line;
    case ShownTextRole:
        // The page is computed on each request and not stored, so a replaced line needs no other
        // update. A line of 5000 characters without white space shows its first 2000 and counts as
        // cut.
        return line.first(TextPages::end(line, 0));
    case IsCutRole:
        return TextPages::end(line, 0) < line.size();
    case LinkedTextRole:
        return TextLinks::toRichText(line.first(TextPages::end(line, 0)));
    case IsOwnRole:
        return stamp.isOwn;
    case TimeRole:
        return QLocale().toString(stamp.time.time(), QLocale::ShortFormat);
    case IsPendingRole:
        return stamp.isPending;
    case IsUnderWayRole:
        return stamp.isUnderWay;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return { { TextRole, "text" }, { ShownTextRole, "shownText" }, { IsCutRole, "isCut" },
        { LinkedTextRole, "linkedText" }, { IsOwnRole, "isOwn" }, { TimeRole, "time" }, { IsPendingRole, "isPending" },
        { IsUnderWayRole, "isUnderWay" } };
}

void TranscriptModel::append(const QString &line, bool isOwn, const QDateTime &time, bool isUnderWay)
{
    const int row = static_cast<int>(_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    _lines.append(line);
    // Both lists must grow together, or `data` would read past the end of the shorter one. A new
    // line never starts as pending; `setPending` marks it afterwards.
    _stamps.append({ isOwn, time.isValid() ? time : _clock(), false, isUnderWay });
    endInsertRows();
}

void TranscriptModel::replace(int row, const QString &line)
{
    _lines[row] = line;
    // All four roles derive from the text, so they change together; the stamp is untouched. The
    // row must exist, as no range check is made here.
    Q_EMIT dataChanged(index(row), index(row), { TextRole, ShownTextRole, IsCutRole, LinkedTextRole });
}

void TranscriptModel::setPending(int row, bool isPending)
{
    _stamps[row].isPending = isPending;
    Q_EMIT dataChanged(index(row), index(row), { IsPendingRole });
}

void TranscriptModel::setUnderWay(int row, bool isUnderWay)
{
    _stamps[row].isUnderWay = isUnderWay;
    Q_EMIT dataChanged(index(row), index(row), { IsUnderWayRole });
}

void TranscriptModel::clear()
{
    beginResetModel();
    _lines.clear();
    _stamps.clear();
    endResetModel();
}

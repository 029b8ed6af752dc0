#include "features/transfer_screen/presentation/controller/transcript_model.h"

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_lines.size());
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != TextRole)
        return {};
    return _lines.at(index.row());
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return { { TextRole, "text" } };
}

void TranscriptModel::append(const QString &line)
{
    const int row = static_cast<int>(_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    _lines.append(line);
    endInsertRows();
}

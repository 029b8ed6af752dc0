#include "features/transfer_screen/presentation/controller/transcript_model.h"

#include "features/transfer_screen/presentation/controller/text_pages.h"

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_lines.size());
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &line = _lines.at(index.row());
    switch (role) {
    case TextRole:
        return line;
    case ShownTextRole:
        return line.first(TextPages::end(line, 0));
    case IsCutRole:
        return TextPages::end(line, 0) < line.size();
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return { { TextRole, "text" }, { ShownTextRole, "shownText" }, { IsCutRole, "isCut" } };
}

void TranscriptModel::append(const QString &line)
{
    const int row = static_cast<int>(_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    _lines.append(line);
    endInsertRows();
}

void TranscriptModel::clear()
{
    beginResetModel();
    _lines.clear();
    endResetModel();
}

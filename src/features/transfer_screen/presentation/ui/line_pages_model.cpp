/*
 * Keeps one copy of the line and only the offsets of its pages, cutting a page out when a view
 * asks for it. `show` replaces both inside a model reset.
 */
#include "features/transfer_screen/presentation/ui/line_pages_model.h"

#include "features/transfer_screen/presentation/controller/text_pages.h"

int LinePagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_pageStarts.size());
}

QVariant LinePagesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != PageRole)
        return {};
    const qsizetype start = _pageStarts.at(index.row());
    // With starts 0 and 40 in a line of 50, page 0 covers 0 to 40 and page 1 covers 40 to 50.
    const qsizetype end = index.row() + 1 < _pageStarts.size() ? _pageStarts.at(index.row() + 1) : _line.size();
    return _line.sliced(start, end - start);
}

QHash<int, QByteArray> LinePagesModel::roleNames() const
{
    return { { PageRole, "page" } };
}

void LinePagesModel::show(const QString &line)
{
    // Read before `_line` changes; replacing one shown line with another emits no
    // `isShownChanged`.
    const bool wasShown = isShown();
    beginResetModel();
    _line = line;
    _pageStarts.clear();
    for (qsizetype start = 0; start < _line.size(); start = TextPages::end(_line, start))
        _pageStarts.append(start);
    endResetModel();
    if (isShown() != wasShown)
        Q_EMIT isShownChanged();
}

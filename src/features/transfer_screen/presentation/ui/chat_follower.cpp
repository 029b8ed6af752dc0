/*
 * Answers each batch of inserted top-level rows either with a follow request or by adding to the
 * unseen count. A request keeps later batches following until the view reports the end through
 * `setAtEnd`, which also clears the count.
 */
#include "features/transfer_screen/presentation/ui/chat_follower.h"

ChatFollower::ChatFollower(const QAbstractItemModel &transcript, int isOwnRole)
    : _transcript(transcript)
    , _isOwnRole(isOwnRole)
{
    connect(&transcript, &QAbstractItemModel::rowsInserted, this, &ChatFollower::_onLinesAdded);
}

void ChatFollower::setAtEnd(bool atEnd)
{
    // Runs even when `_atEnd` stays true: a follow requested at the end also set `_catchingUp`,
    // which only this report clears.
    if (atEnd) {
        _catchingUp = false;
        _setUnseenLines(0);
    }
    if (atEnd == _atEnd)
        return;
    _atEnd = atEnd;
    Q_EMIT atEndChanged();
}

void ChatFollower::jumpToEnd()
{
    _follow();
}

void ChatFollower::_onLinesAdded(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    bool anyOwn = false;
    for (int row = first; row <= last && !anyOwn; ++row)
        anyOwn = _transcript.index(row, 0).data(_isOwnRole).toBool();
    if (_atEnd || _catchingUp || anyOwn)
        _follow();
    else
        _setUnseenLines(_unseenLines + (last - first + 1));
}

void ChatFollower::_follow()
{
    _catchingUp = true;
    _setUnseenLines(0);
    Q_EMIT followRequested();
}

void ChatFollower::_setUnseenLines(int count)
{
    if (count == _unseenLines)
        return;
    _unseenLines = count;
    Q_EMIT unseenLinesChanged();
}

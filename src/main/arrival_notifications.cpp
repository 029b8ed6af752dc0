/*
 * Turns changes in transcript models into notifications and an unread count. watch() picks the
 * inserted or changed rows worth telling and passes them to lineArrived(), which ignores them
 * while the window is active. The count grows until windowActivated() is called.
 */
#include "main/arrival_notifications.h"

#include "features/discovery_screen/application/peer_settings.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "platform/notifier.h"

ArrivalNotifications::ArrivalNotifications(
    Notifier &notifier, const PeerSettings &settings, std::function<bool()> windowIsActive)
    : _notifier(notifier)
    , _settings(settings)
    , _windowIsActive(std::move(windowIsActive))
{ }

void ArrivalNotifications::watch(const QAbstractItemModel &transcript, const QString &peer)
{
    // A file's line is told once the file has arrived (or stopped), not while it is still under way.
    const auto announce = [this, peer](const QModelIndex &line) {
        if (!line.data(TranscriptModel::IsOwnRole).toBool() && !line.data(TranscriptModel::IsUnderWayRole).toBool())
            lineArrived(peer, line.data(TranscriptModel::TextRole).toString());
    };
    connect(&transcript, &QAbstractItemModel::rowsInserted, this,
        [&transcript, announce](const QModelIndex &parent, int first, int last) {
            // Both ends are inclusive, and rows below a valid parent are skipped.
            for (int row = first; row <= last && !parent.isValid(); ++row)
                announce(transcript.index(row, 0));
        });
    connect(&transcript, &QAbstractItemModel::dataChanged, this,
        [announce](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            // Changes to other roles are ignored, so a line already told is not told again by
            // them.
            if (!roles.contains(TranscriptModel::IsUnderWayRole))
                return;
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                announce(topLeft.siblingAtRow(row));
        });
}

void ArrivalNotifications::lineArrived(const QString &peer, const QString &line)
{
    if (_windowIsActive())
        return;
    // Counted whatever the settings say: if the count is switched on after three arrivals, the
    // fourth shows 4.
    ++_unread;
    if (_settings.notifyArrivals())
        _notifier.notify(peer, line);
    if (_settings.showUnreadCount())
        _notifier.setUnreadCount(_unread);
}

void ArrivalNotifications::windowActivated()
{
    if (_unread == 0)
        return;
    _unread = 0;
    // Cleared without asking the settings, since a count may have been shown before it was
    // switched off.
    _notifier.setUnreadCount(0);
}

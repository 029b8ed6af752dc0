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
    connect(&transcript, &QAbstractItemModel::rowsInserted, this,
        [this, &transcript, peer](const QModelIndex &parent, int first, int last) {
            for (int row = first; row <= last && !parent.isValid(); ++row) {
                const QModelIndex line = transcript.index(row, 0);
                if (!line.data(TranscriptModel::IsOwnRole).toBool())
                    lineArrived(peer, line.data(TranscriptModel::TextRole).toString());
            }
        });
}

void ArrivalNotifications::lineArrived(const QString &peer, const QString &line)
{
    if (_windowIsActive())
        return;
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
    _notifier.setUnreadCount(0);
}

#include "main/arrival_notifications.h"

#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "platform/notifier.h"
#include "platform/preference_store.h"

ArrivalNotifications::ArrivalNotifications(
    Notifier &notifier, PreferenceStore &preferences, std::function<bool()> windowIsActive)
    : _notifier(notifier)
    , _preferences(preferences)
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
    if (_isOn(notifyKey))
        _notifier.notify(peer, line);
    if (_isOn(unreadCountKey))
        _notifier.setUnreadCount(_unread);
}

void ArrivalNotifications::windowActivated()
{
    if (_unread == 0)
        return;
    _unread = 0;
    _notifier.setUnreadCount(0);
}

bool ArrivalNotifications::_isOn(const QString &key) const
{
    const std::optional<QVariant> stored = _preferences.value(key);
    return !stored || stored->toBool();
}

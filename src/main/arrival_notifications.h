#pragma once

#include <QAbstractItemModel>
#include <QObject>

#include <functional>

class Notifier;
class PeerSettings;

// Tells the user about texts and files that arrive while the window is not active: a notification for each and the
// count of unread items on the status icon, until the window is active again. Both can be turned off on the settings
// page (PeerSettings).
class ArrivalNotifications : public QObject {
    Q_OBJECT
public:
    ArrivalNotifications(Notifier &notifier, const PeerSettings &settings, std::function<bool()> windowIsActive);

    // Takes every line that `transcript` (a TranscriptModel) gains from `peer` as arrived, until either goes.
    void watch(const QAbstractItemModel &transcript, const QString &peer);
    // A line from `peer` has arrived: a text, or a file's line.
    void lineArrived(const QString &peer, const QString &line);
    // The window became active: everything is seen.
    void windowActivated();
    int unreadCount() const { return _unread; }

private:
    Notifier &_notifier;
    const PeerSettings &_settings;
    std::function<bool()> _windowIsActive;
    int _unread = 0;
};

#pragma once

#include "platform/notifier.h"

#include <QSystemTrayIcon>

// Notifications through Qt's system tray icon, which reaches the freedesktop notification service on Linux desktops.
// The icon is shown only while items are unread, with their count drawn on it and in its tooltip.
class TrayNotifier final : public Notifier {
    Q_OBJECT
public:
    TrayNotifier();

    void notify(const QString &title, const QString &text) override;
    void setUnreadCount(int count) override;

private:
    QSystemTrayIcon _icon;
};

#pragma once

#include <QObject>
#include <QString>

// The desktop's notifications and a status icon that shows how many items arrived unseen.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void notify(const QString &title, const QString &text) = 0;
    // 0 hides the status icon.
    virtual void setUnreadCount(int count) = 0;

Q_SIGNALS:
    // The user clicked a notification or the status icon.
    void activated();
};

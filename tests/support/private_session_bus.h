#pragma once

#include <QProcess>
#include <QString>

// A session bus of the test's own: a dbus-daemon started for it and killed with it. It becomes the process's session
// bus (DBUS_SESSION_BUS_ADDRESS) for whatever connects to the session bus from now on.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Empty when the daemon did not start.
    QString address() const { return _address; }

private:
    QProcess _daemon;
    QString _address;
};

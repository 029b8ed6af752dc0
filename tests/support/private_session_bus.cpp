#include "support/private_session_bus.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

PrivateSessionBus::PrivateSessionBus()
{
    _daemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address"_s });
    if (!_daemon.waitForStarted())
        return;
    // The daemon prints its address once it listens; a few seconds is ample even on a loaded machine.
    const QDeadlineTimer deadline(10'000);
    while (!_daemon.canReadLine() && !deadline.hasExpired())
        _daemon.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    _address = QString::fromUtf8(_daemon.readLine().trimmed());
    if (!_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    _daemon.kill();
    _daemon.waitForFinished();
}

#include "platform/linux/file_manager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

using namespace Qt::StringLiterals;

bool showInFileManager(const QString &path, const QDBusConnection &bus)
{
    const QString service = u"org.freedesktop.FileManager1"_s;
    // Asked first, because a call to a name no one owns would wait for a D-Bus activation that may never come.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // The second argument is a startup-notification id, which only a launcher that tracks startup has to give.
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    return bus.send(call);
}

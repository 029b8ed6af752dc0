/*
 * Splits the typed text at its last colon, checks the port and then the host, and returns a
 * translated sentence at the first problem. The host passes if it is either a dotted IPv4 address
 * or a well-formed name.
 */
#include "features/discovery_screen/domain/peer_address.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Dotted IPv4: four numbers from 0 to 255.
bool isIPv4(const QString &host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool number = false;
        const int octet = part.toInt(&number);
        // An empty part fails the conversion, which keeps at(0) from running on it. The digit test
        // refuses signs as in "+12", the size test refuses "0001".
        if (!number || part.size() > 3 || octet < 0 || octet > 255 || !part.at(0).isDigit())
            return false;
    }
    return true;
}

// Labels of letters, digits and inner hyphens, dot-separated, as host names are written (RFC 1123).
bool isHostName(const QString &host)
{
    // One to 63 characters: the first, up to 61 inner ones and the last, so a hyphen can neither
    // start nor end a label.
    static const QRegularExpression label(u"^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"_s);
    if (host.size() > 253)
        return false;
    const QStringList labels = host.split(u'.');
    // A name made only of numbers is a mistyped IPv4 address, not a host.
    if (std::all_of(labels.cbegin(), labels.cend(), [](const QString &l) {
            return !l.isEmpty() && std::all_of(l.cbegin(), l.cend(), [](QChar c) { return c.isDigit(); });
        }))
        return false;
    return std::all_of(labels.cbegin(), labels.cend(), [](const QString &l) { return label.match(l).hasMatch(); });
}

} // namespace

std::variant<PeerAddress, QString> parsePeerAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    const qsizetype colon = text.lastIndexOf(u':');
    if (text.isEmpty() || colon < 0)
        return QCoreApplication::translate("PeerAddress", "Type the address and the port, as in 192.168.1.20:50123.");
    const QString host = text.left(colon);
    bool number = false;
    const uint port = QStringView(text).mid(colon + 1).toUInt(&number);
    // 70000 converts but is out of range, "-1" does not convert. Past this check the cast to
    // quint16 loses nothing.
    if (!number || port == 0 || port > 65535)
        return QCoreApplication::translate("PeerAddress", "The port after the colon must be a number from 1 to 65535.");
    if (!isIPv4(host) && !isHostName(host))
        return QCoreApplication::translate("PeerAddress", "\"%1\" is neither an IPv4 address nor a host name.")
            .arg(host);
    return PeerAddress { .host = host, .port = quint16(port) };
}

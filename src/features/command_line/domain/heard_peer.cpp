/*
 * Decides whether a heard peer is the one a user typed, and splits host:port text into an
 * endpoint.
 */
#include "features/command_line/domain/heard_peer.h"

using namespace Qt::StringLiterals;

namespace {

// "alpha.local" and "alpha" name the same machine on a LAN.
QString withoutLocalDomain(const QString &hostName)
{
    static const QString localDomain = u".local"_s;
    return hostName.endsWith(localDomain, Qt::CaseInsensitive) ? hostName.chopped(localDomain.size()) : hostName;
}

bool sameWord(const QString &a, const QString &b)
{
    // An empty field matches nothing, not even an empty word.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool HeardPeer::answersTo(const QString &wanted) const
{
    // The address may be a DNS-SD host name, so 'alpha' also finds the address 'alpha.local'.
    return sameWord(name, wanted) || sameWord(address, wanted)
        || sameWord(withoutLocalDomain(hostName), withoutLocalDomain(wanted))
        || sameWord(withoutLocalDomain(address), withoutLocalDomain(wanted));
}

std::optional<LinkEndpoint> parseLinkEndpoint(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // Refuses text without a colon as well as ':4000', which has no host.
    if (colon <= 0)
        return std::nullopt;
    bool isNumber = false;
    const uint port = text.mid(colon + 1).toUInt(&isNumber);
    // The range is tested before narrowing; as a quint16, 70000 would wrap to 4464.
    if (!isNumber || port == 0 || port > 65535)
        return std::nullopt;
    return LinkEndpoint { text.left(colon), quint16(port) };
}

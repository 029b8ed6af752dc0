/*
 * Gives the route's arguments a text form and a hash, the hash built from the same three members
 * that operator== compares.
 */
#include "router/transfer_route_args.h"

#include <QHash>

QString TransferRouteArgs::toString() const
{
    return QStringLiteral("TransferRouteArgs{key: %1, deviceInfo: %2, socket: %3}")
        .arg(key.value_or(QStringLiteral("null")), deviceInfo.toString(),
            socket ? socket->toString() : QStringLiteral("null"));
}

size_t qHash(const TransferRouteArgs &args, size_t seed) noexcept
{
    const size_t keyHash = args.key ? qHash(*args.key, seed) : seed;
    // The link is hashed by its address, matching the pointer comparison in operator==.
    return keyHash ^ qHash(args.deviceInfo, seed) ^ qHash(args.socket.get(), seed);
}

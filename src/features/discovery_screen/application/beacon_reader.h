#pragma once

#include "wire/beacon_codec.h"

#include <QHostAddress>

#include <functional>

class QUdpSocket;

// Datagrams read in one event-loop turn; the rest wait for the next turn, so that a flood cannot hold back timers,
// other sockets and painting. Decoding and storing a beacon takes a few microseconds, so a slice stays well under a
// millisecond, while a LAN of 64 instances, each beaconing once a second, is still read in a single turn. Under a
// flood the socket's receive buffer fills and the kernel drops the excess.
inline constexpr int maxBeaconsPerTurn = 64;

// Reads one bounded slice of the datagrams waiting on `socket` and hands each beacon among them to `onBeacon`, with its
// sender's address. A datagram that is not a beacon, or longer than a beacon can be, is skipped, never allowed to hold
// back the ones behind it. What the slice leaves is read on the next turn: each read re-arms the socket's read
// notifier, which fires again while datagrams wait. (A queued call of our own that read the socket could empty it
// behind the back of a readyRead already on its way; left unanswered, that readyRead makes the socket stop notifying,
// and the queue would never be read again.)
void readBeaconSlice(QUdpSocket &socket, const std::function<void(const QHostAddress &, const Beacon &)> &onBeacon);

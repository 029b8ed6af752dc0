#pragma once

#include "link/peer_link.h"

// Keeps a link that its user gave up alive until it has ended, whoever else lets go of it, so a closing handshake can
// finish. What still arrives on it is dropped: a link holds its messages (and its completion) until someone reads
// them. Nothing happens for a link that has already ended.
void releaseWhenCompleted(const PeerLinkPtr &link);

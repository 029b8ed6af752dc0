#pragma once

#include "features/discovery_screen/domain/models/device_info.h"

#include <QList>

class PreferenceStore;

// The peers this machine linked with, newest first, kept in the preference store across runs: each peer (told apart
// by name and host name) once, with the address and port it was last reached at. Holds the last `capacity` peers.
class RecentPeers {
public:
    static constexpr qsizetype capacity = 8;

    explicit RecentPeers(PreferenceStore &store);

    // Records as they were when last linked; `lastSeen` is the `now` given.
    QList<DeviceInfo> list(Timestamp now) const;
    // Puts `device` first, replacing the entry for the same peer. A record without a port (a peer that linked to us
    // without being heard) cannot be reached again and is not kept.
    void remember(const DeviceInfo &device);

private:
    PreferenceStore &_store;
};

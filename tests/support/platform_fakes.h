#pragma once

#include "di/service_registry.h"
#include "support/beacon_test_kit.h"
#include "support/discovery_test_kit.h"
#include "support/transfer_platform_fakes.h"

// Every platform service that the host registers, as a fake on a registry of the test's own. The registry owns the
// fakes; these references let the test give their answers and read what happened.
struct PlatformFakes {
    // The directories are made below `root`: "tmp" for received files, "downloads" and "documents"; "data" is
    // named as the app's data directory and made by whoever writes there first.
    PlatformFakes(ServiceRegistry &registry, const QString &root);

    BeaconTestKit::StaticNetworkInfo &network;
    BeaconTestKit::StaticDeviceInformation &device;
    DiscoveryTestKit::FakeDnsSdBrowser &browser;
    FakePathProvider &paths;
    FakeFilePicker &picker;
    FakeFileSelector &selector;
    FakePreferenceStore &preferences;
    FakeClipboard &clipboard;
    FakeFileOpener &opener;
};

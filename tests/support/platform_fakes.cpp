/*
 * Fills a registry with fake platform services and keeps a reference to each, so a test can adjust
 * what the application will look up. The registry owns the fakes, so the references hold only
 * until it drops them.
 */
#include "support/platform_fakes.h"

#include <QDir>

namespace {

template<typename Interface, typename Fake> Fake &registerFake(ServiceRegistry &registry)
{
    auto fake = std::make_unique<Fake>();
    // Taken before the move, which leaves the pointer null.
    Fake &registered = *fake;
    registry.registerSingleton<Interface>(std::move(fake));
    return registered;
}

} // namespace

PlatformFakes::PlatformFakes(ServiceRegistry &registry, const QString &root)
    : network(registerFake<NetworkInfo, BeaconTestKit::StaticNetworkInfo>(registry))
    , device(registerFake<DeviceInformation, BeaconTestKit::StaticDeviceInformation>(registry))
    , browser(registerFake<DnsSdBrowser, DiscoveryTestKit::FakeDnsSdBrowser>(registry))
    , paths(registerFake<PathProvider, FakePathProvider>(registry))
    , picker(registerFake<FilePicker, FakeFilePicker>(registry))
    , selector(registerFake<FileSelector, FakeFileSelector>(registry))
    , preferences(registerFake<PreferenceStore, FakePreferenceStore>(registry))
    , clipboard(registerFake<Clipboard, FakeClipboard>(registry))
    , opener(registerFake<FileOpener, FakeFileOpener>(registry))
{
    const QDir directory(root);
    // mkpath also succeeds for a directory that exists, so several tests can share one root.
    for (const QString &name : { QStringLiteral("tmp"), QStringLiteral("downloads"), QStringLiteral("documents") })
        directory.mkpath(name);
    paths.temporary = directory.filePath(QStringLiteral("tmp"));
    paths.downloads = directory.filePath(QStringLiteral("downloads"));
    paths.documents = directory.filePath(QStringLiteral("documents"));
    // Unlike the three directories above, this one is only named here, not created.
    paths.appData = directory.filePath(QStringLiteral("data"));
}

/*
 * Wires the application's services together as factories, each of which looks up its collaborators
 * in the registry when it runs. Asking for a controller therefore brings up the chain of services
 * beneath it. The platform services are not registered here, so they must be in the registry
 * before a service that needs them is requested. Most factories hold a reference to the registry,
 * which must outlive them.
 */
#include "di/configure_dependencies.h"

#include "di/register_module.h"
#include "di/service_registry.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "features/discovery_screen/application/named_device_information.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/transfer_screen/application/conversation_store.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "link/link_io_thread.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/dns_sd_browser.h"
#include "platform/file_dialogs.h"
#include "platform/network_info.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QDir>

// Every lookup is its own statement: the order of evaluating function arguments is unspecified, and the order in
// which services come into being is part of the wiring.
ServiceRegistry &configureDependencies(ServiceRegistry &registry)
{
    // The AppRouter factory holds a copy of this pointer, which keeps the module alive after this
    // function has returned.
    const auto module = std::make_shared<const RegisterModule>(registry);

    registry.registerLazySingleton<AppRouter>([module] { return module->appRouter(); });
    registry.registerLazySingleton<TransferService>([&registry] {
        PathProvider &paths = registry.get<PathProvider>();
        FilePicker &picker = registry.get<FilePicker>();
        FileSelector &selector = registry.get<FileSelector>();
        return std::make_unique<TransferService>(paths, picker, selector);
    });
    registry.registerLazySingleton<PeerSettings>(
        [&registry] { return std::make_unique<PeerSettings>(registry.get<PreferenceStore>()); });
    registry.registerLazySingleton<NamedDeviceInformation>([&registry] {
        DeviceInformation &platform = registry.get<DeviceInformation>();
        PeerSettings &settings = registry.get<PeerSettings>();
        return std::make_unique<NamedDeviceInformation>(platform, settings);
    });
    registry.registerLazySingleton<DiscoveryServiceUdp>([&registry] {
        // Discovery over UDP is given the NamedDeviceInformation, built from the platform's device
        // information and the PeerSettings, whereas the DiscoveryController below takes the
        // platform's DeviceInformation directly.
        NetworkInfo &network = registry.get<NetworkInfo>();
        NamedDeviceInformation &device = registry.get<NamedDeviceInformation>();
        return std::make_unique<DiscoveryServiceUdp>(network, device);
    });
    // The server and the client get the same instance, so the network I/O of both shares one
    // thread; whichever is made first brings it into being.
    registry.registerLazySingleton<LinkIoThread>([] { return std::make_unique<LinkIoThread>(); });
    registry.registerLazySingleton<WsServer>(
        [&registry] { return std::make_unique<WsServer>(registry.get<LinkIoThread>()); });
    registry.registerLazySingleton<WsClient>(
        [&registry] { return std::make_unique<WsClient>(registry.get<LinkIoThread>()); });
    registry.registerLazySingleton<DiscoveryController>([&registry] {
        // Platform services aside, and if nothing was requested earlier, this order completes
        // LinkIoThread, WsClient, WsServer, PeerSettings, NamedDeviceInformation and
        // DiscoveryServiceUdp, one after the other.
        WsClient &client = registry.get<WsClient>();
        WsServer &server = registry.get<WsServer>();
        DiscoveryServiceUdp &udp = registry.get<DiscoveryServiceUdp>();
        DnsSdBrowser &browser = registry.get<DnsSdBrowser>();
        DeviceInformation &device = registry.get<DeviceInformation>();
        return std::make_unique<DiscoveryController>(client, server, udp, browser, device);
    });
    registry.registerLazySingleton<ConversationStore>([&registry] {
        // The platform may have no data directory to offer; the store is then still made, with an
        // empty path. Otherwise "/data/app" gives "/data/app/conversations.sqlite"; filePath only
        // joins the names and creates nothing on disk.
        const std::optional<QString> directory = registry.get<PathProvider>().appDataDirectory();
        return std::make_unique<ConversationStore>(
            directory ? QDir(*directory).filePath(QStringLiteral("conversations.sqlite")) : QString());
    });
    registry.registerLazySingleton<TransferController>([&registry] {
        TransferService &service = registry.get<TransferService>();
        PreferenceStore &preferences = registry.get<PreferenceStore>();
        PathProvider &paths = registry.get<PathProvider>();
        ConversationStore &conversations = registry.get<ConversationStore>();
        return std::make_unique<TransferController>(service, preferences, paths, &conversations);
    });
    // The files go once the user has opened a link, by which time the transfer page has made the service.
    registry.registerLazySingleton<WaitingFiles>([&registry] {
        // TransferService is looked up when files are sent, not here, so making WaitingFiles does
        // not by itself bring up the transfer service.
        return std::make_unique<WaitingFiles>(
            [&registry](const QStringList &paths) { return registry.get<TransferService>().sendFiles(paths); });
    });
    return registry;
}

/*
 * Supplies the functions that make the discovery and transfer pages. Each one looks up its
 * controller and platform services in the process-wide registry when it is called, not when the
 * table is built, so building the table creates no service. The caller owns the screen state that
 * comes back.
 */
#include "di/service_registry.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "features/transfer_screen/presentation/ui/transfer_controller_backend.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "platform/desktop_services.h"
#include "platform/device_information.h"
#include "platform/network_info.h"
#include "router/app_router.h"

// Screens look up only their controllers and the platform services they draw on.
PageBuilders applicationPageBuilders()
{
    return {
        .discovery =
            [](AppRouter &router) {
                ServiceRegistry &registry = ServiceRegistry::instance();
                DiscoveryController &controller = registry.get<DiscoveryController>();
                NetworkInfo &network = registry.get<NetworkInfo>();
                DeviceInformation &device = registry.get<DeviceInformation>();
                return std::make_unique<DiscoveryScreenState>(controller, router, network, device);
            },
        .transfer =
            [](AppRouter &router, const TransferRouteArgs &args) {
                ServiceRegistry &registry = ServiceRegistry::instance();
                TransferController &controller = registry.get<TransferController>();
                Clipboard &clipboard = registry.get<Clipboard>();
                FileOpener &opener = registry.get<FileOpener>();
                // The callback passes the address of the controller this page was given, so the
                // reset names that very instance. Its captured references lead to the registry and
                // the controller, not to locals of this function, so it can still run after the
                // builder has returned.
                return std::make_unique<TransferScreenState>(
                    std::make_unique<TransferControllerBackend>(controller,
                        [&registry, &controller] { registry.resetLazySingleton<TransferController>(&controller); }),
                    router, clipboard, opener, args.deviceInfo, args.socket);
            },
    };
}

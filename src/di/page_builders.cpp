/*
 * Builds each screen's state on demand. The returned lambdas hold only a reference to the registry
 * and look up the rest when the router calls them, so building a page can be what first creates a
 * service, and later pages share that instance until it is reset. The registry must outlive the
 * builders and the callbacks handed to the transfer page.
 */
#include "di/page_builders.h"

#include "di/service_registry.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "platform/desktop_services.h"
#include "platform/device_information.h"
#include "platform/network_info.h"

#include <algorithm>

PageBuilders applicationPageBuilders(ServiceRegistry &registry)
{
    return {
        .discovery =
            [&registry](AppRouter &router) {
                DiscoveryController &controller = registry.get<DiscoveryController>();
                NetworkInfo &network = registry.get<NetworkInfo>();
                DeviceInformation &device = registry.get<DeviceInformation>();
                PeerSettings &settings = registry.get<PeerSettings>();
                WaitingFiles &waitingFiles = registry.get<WaitingFiles>();
                return std::make_unique<DiscoveryScreenState>(
                    controller, router, network, device, settings, systemClock(), &waitingFiles);
            },
        .transfer =
            [&registry](AppRouter &router, const TransferRouteArgs &args) {
                TransferController &controller = registry.get<TransferController>();
                Clipboard &clipboard = registry.get<Clipboard>();
                FileOpener &opener = registry.get<FileOpener>();
                // `controller` is itself a reference, so the capture stays bound to the registry's
                // object after this builder returns. The registry resets only if that object is
                // still its current instance.
                auto forgetController = [&registry, &controller] { registry.resetLazySingleton(&controller); };
                // The peer may have restarted on another port, and one that opened the link to us is known by its
                // address alone: its latest record says where it listens now.
                auto openLink = [&registry](const DeviceInfo &peer) {
                    DiscoveryController &discovery = registry.get<DiscoveryController>();
                    const QList<DeviceInfo> heard = discovery.devices();
                    const auto latest = std::find_if(heard.cbegin(), heard.cend(),
                        [&peer](const DeviceInfo &device) { return device.ip() == peer.ip(); });
                    // A peer given with port 5000 whose record at the same address now says 6000
                    // is dialled on 6000; one with no record is dialled as the page knew it.
                    return discovery.connect(latest != heard.cend() ? *latest : peer);
                };
                return std::make_unique<TransferScreenState>(
                    controller, forgetController, router, clipboard, opener, args.deviceInfo, args.socket, openLink);
            },
    };
}

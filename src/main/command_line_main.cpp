/*
 * Runs the application as a console command: it completes the shared service registry, takes from
 * it the six services that a command works with and hands them, with the arguments, to the command
 * runner, whose result becomes the exit status.
 */
#include "main/command_line_main.h"

#include "di/configure_dependencies.h"
#include "di/service_registry.h"
#include "features/command_line/presentation/command_runner.h"
#include "features/discovery_screen/application/discovery_service_udp.h"
#include "link/ws_client.h"
#include "link/ws_server.h"
#include "platform/device_information.h"
#include "platform/dns_sd_browser.h"
#include "platform/path_provider.h"

// Every lookup is its own statement, in the order the window's wiring creates them.
int commandLineMain(const QStringList &arguments)
{
    // This has to come before the lookups, which draw on the registrations it makes.
    ServiceRegistry &registry = configureDependencies(ServiceRegistry::instance());
    WsServer &server = registry.get<WsServer>();
    WsClient &client = registry.get<WsClient>();
    DiscoveryServiceUdp &udp = registry.get<DiscoveryServiceUdp>();
    DnsSdBrowser &browser = registry.get<DnsSdBrowser>();
    DeviceInformation &device = registry.get<DeviceInformation>();
    PathProvider &paths = registry.get<PathProvider>();
    return runCommand({ server, client, udp, browser, device, paths }, arguments);
}

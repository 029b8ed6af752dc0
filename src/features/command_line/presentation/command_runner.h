#pragma once

#include <QStringList>

class DeviceInformation;
class DiscoveryServiceUdp;
class DnsSdBrowser;
class PathProvider;
class WsClient;
class WsServer;

// What the commands use: the window's own link, discovery and platform services.
struct CommandLineServices {
    WsServer &server;
    WsClient &client;
    DiscoveryServiceUdp &udp;
    DnsSdBrowser &browser;
    DeviceInformation &device;
    PathProvider &paths;
};

// Runs `tavrin peers`, `send` or `receive` (or prints help) on the running QCoreApplication and returns the exit
// status. No window, no QML.
int runCommand(const CommandLineServices &services, const QStringList &arguments);

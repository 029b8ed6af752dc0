#pragma once

#include "plugin_registry.h"

// Registers the native platform services, in this order and each under its class name: device information, file
// picker, save dialog, DNS-SD browser, network information, path provider, preference store.
void RegisterGeneratedPlugins(PluginRegistry &registry);

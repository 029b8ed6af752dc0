#pragma once

#include "di/service_registry.h"

#include <QString>

// Where the host registers the native platform services: each plug-in asks for a registrar under its own key (its
// class name) and registers its service there.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual ServiceRegistry &registrarForPlugin(const QString &key) = 0;
};

// Every plug-in registers straight into one service registry.
class ServicePluginRegistry final : public PluginRegistry {
public:
    explicit ServicePluginRegistry(ServiceRegistry &services)
        : _services(services)
    { }
    ServiceRegistry &registrarForPlugin(const QString &) override { return _services; }

private:
    ServiceRegistry &_services;
};

#pragma once

#include "di/page_builders.h"
#include "router/app_router.h"

#include <memory>

class ServiceRegistry;

// Provides the services that are made by a getter rather than a constructor call in the registrations.
class RegisterModule {
public:
    explicit RegisterModule(ServiceRegistry &registry)
        : _registry(registry)
    { }

    // The router over the application's pages, which look their controllers up in the registry.
    std::unique_ptr<AppRouter> appRouter() const
    {
        return std::make_unique<AppRouter>(applicationPageBuilders(_registry));
    }

private:
    ServiceRegistry &_registry;
};

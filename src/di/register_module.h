#pragma once

#include "router/app_router.h"

#include <memory>

// Provides the services that are made by a getter rather than a constructor call in the registrations.
class RegisterModule {
public:
    std::unique_ptr<AppRouter> appRouter() const { return std::make_unique<AppRouter>(); }
};

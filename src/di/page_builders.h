#pragma once

#include "router/app_router.h"

class ServiceRegistry;

// The application's pages: each screen's state over its controller and the platform services it draws on, looked up
// in `registry` when the page is built. The transfer page has the registry forget its controller when it goes, so
// that the next transfer page starts with a new one.
PageBuilders applicationPageBuilders(ServiceRegistry &registry);

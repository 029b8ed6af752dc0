#include "router/app_router.h"

PageBuilders applicationPageBuilders()
{
    return {};
}

#include "async_wait.h"

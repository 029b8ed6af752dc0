#include "main/app_main.h"

// Placeholder until the screens land: the window stays empty.
void appMain(QQuickWidget &) { }

#pragma once

class QQuickWidget;

// The App library's entry routine, run by the host once its window holds `view`: makes the service registrations
// and shows the application in the view.
void appMain(QQuickWidget &view);

#pragma once

#include <QLoggingCategory>

// Every logging category of the application, one per subsystem. Each is quiet below warning unless enabled by rules
// (QT_LOGGING_RULES="tavrin.*.debug=true"). The few console lines the application must print go through Console.

// The application shell: start-up and the service registry.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// The WebSocket engine: listener, sessions, links.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
// Presence beacons over UDP.
Q_DECLARE_LOGGING_CATEGORY(lcUdp)
// DNS-SD browsing.
Q_DECLARE_LOGGING_CATEGORY(lcDnsSd)
// The transfer stream, its sender and its receive worker.
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
// Directories the application writes into.
Q_DECLARE_LOGGING_CATEGORY(lcPaths)

#pragma once

class ServiceRegistry;

// Registers the application's long-lived services on the process-wide registry, each a lazily created singleton.
// Runs no factory: nothing exists until its first lookup.
ServiceRegistry &configureDependencies();

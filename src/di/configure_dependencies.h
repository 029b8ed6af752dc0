#pragma once

class ServiceRegistry;

// Registers the application's long-lived services on `registry`, each a lazily created singleton, and returns it.
// Runs no factory: nothing exists until its first lookup.
ServiceRegistry &configureDependencies(ServiceRegistry &registry);

#pragma once

#include "di/service_registry.h"

#include <QList>
#include <QString>

#include <functional>

// One implementation of a platform service, named after its class, and how it registers itself.
struct PlatformPlugin {
    QString name;
    std::function<void(ServiceRegistry &)> registerWith;
};

// A plug-in that registers `Implementation` as the lazily created `Interface`.
template<typename Interface, typename Implementation> PlatformPlugin platformPlugin(QString name)
{
    return { std::move(name), [](ServiceRegistry &registry) {
                registry.registerLazySingleton<Interface>([] { return std::make_unique<Implementation>(); });
            } };
}

// Registers each plug-in in turn. A registration that throws costs only that plug-in: it is reported in one console
// line and the rest still register.
void registerPlugins(ServiceRegistry &registry, const QList<PlatformPlugin> &plugins);

// The App's own Qt implementations: file picking, open and save dialogs, directories, preferences, clipboard, opening
// files, the desktop's colour scheme and notifications.
QList<PlatformPlugin> appPlugins();

// Registers appPlugins(); runs at start-up, before appMain.
void registerAppPlugins(ServiceRegistry &registry);

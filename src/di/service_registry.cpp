#include "di/service_registry.h"

#include <algorithm>

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

ServiceRegistry::~ServiceRegistry()
{
    clear();
}

void *ServiceRegistry::lookup(std::type_index type, const char *typeName)
{
    const auto it = _entries.find(type);
    if (it == _entries.end())
        throw TavrinError(QStringLiteral("No registration for type %1").arg(QString::fromLatin1(typeName)));
    if (!it->second.instance) {
        // The factory may look up (and so create) other types first; those inserts never touch this entry's node.
        Instance created = it->second.factory();
        auto &entry = _entries.at(type);
        entry.instance = std::move(created);
        _creationOrder.push_back(type);
    }
    return _entries.at(type).instance.object.get();
}

void ServiceRegistry::resetInstance(std::type_index type, const void *object)
{
    const auto it = _entries.find(type);
    if (it == _entries.end() || it->second.instance.object.get() != object)
        return;
    Instance old = std::move(it->second.instance);
    it->second.instance.reset();
    _creationOrder.erase(std::remove(_creationOrder.begin(), _creationOrder.end(), type), _creationOrder.end());
    if (old.qobject) {
        old.object.release();
        old.qobject->deleteLater();
    }
}

void ServiceRegistry::clear()
{
    // Newest first, so a service goes before the services it was built from.
    while (!_creationOrder.empty()) {
        const std::type_index type = _creationOrder.back();
        _creationOrder.pop_back();
        const auto it = _entries.find(type);
        if (it != _entries.end())
            it->second.instance.reset();
    }
    _entries.clear();
}

#include "di/service_registry.h"

#include "common/logging.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The type's name as the source spells it ("FilePicker"), or the compiler's mangled name when it cannot be decoded.
QString readableTypeName(const char *mangledName)
{
    int status = -1;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 ? name.get() : mangledName);
}

} // namespace

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

ServiceRegistry::~ServiceRegistry()
{
    clear();
}

ServiceRegistry::Entry &ServiceRegistry::entryFor(const std::type_info &type)
{
    const auto [it, added] = _entries.try_emplace(std::type_index(type));
    if (!added)
        qCInfo(lcApp).noquote() << readableTypeName(type.name()) << "registered again: the new registration wins";
    return it->second;
}

void *ServiceRegistry::lookup(std::type_index type, const char *typeName)
{
    const auto it = _entries.find(type);
    if (it == _entries.end())
        throw TavrinError(QStringLiteral("No registration for type %1").arg(readableTypeName(typeName)));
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

#pragma once

#include "common/async.h"

#include <QObject>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The process-wide registry of lazily created singletons, keyed by type. Registering runs no factory; the first
// lookup of a type runs its factory (which may look up other types first) and keeps the instance; a reset forgets
// the instance so the next lookup makes a new one. Registering a type again replaces its registration (and drops
// its instance), and says so in the "tavrin.app" log. Used on the UI thread only.
class ServiceRegistry {
public:
    static ServiceRegistry &instance();

    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;
    ~ServiceRegistry();

    template<typename T> void registerLazySingleton(std::function<std::unique_ptr<T>()> factory)
    {
        Entry &entry = entryFor(typeid(T));
        entry.factory = [factory = std::move(factory)]() -> Instance { return wrap<T>(factory()); };
        entry.instance.reset();
    }

    // Registers an object that already exists (the host's platform services). It counts as created.
    template<typename T> void registerSingleton(std::unique_ptr<T> object)
    {
        Entry &entry = entryFor(typeid(T));
        entry.factory = nullptr;
        entry.instance = wrap<T>(std::move(object));
        _creationOrder.push_back(std::type_index(typeid(T)));
    }

    template<typename T> T &get() { return *static_cast<T *>(lookup(std::type_index(typeid(T)), typeid(T).name())); }

    template<typename T> bool isRegistered() const { return _entries.contains(std::type_index(typeid(T))); }

    template<typename T> bool hasInstance() const
    {
        const auto it = _entries.find(std::type_index(typeid(T)));
        return it != _entries.end() && it->second.instance;
    }

    // Forgets `object` if it is the current instance of T; the next lookup runs the factory again. The old
    // instance is destroyed once control returns to the event loop, so a caller inside one of its slots is safe.
    template<typename T> void resetLazySingleton(T *object) { resetInstance(std::type_index(typeid(T)), object); }

    // Destroys every instance, newest first, and drops all registrations. Called when the application quits and
    // between tests.
    void clear();

private:
    struct Instance {
        std::unique_ptr<void, void (*)(void *)> object { nullptr, [](void *) {} };
        QObject *qobject = nullptr;
        explicit operator bool() const { return object != nullptr; }
        void reset() { *this = Instance(); }
    };
    struct Entry {
        std::function<Instance()> factory;
        Instance instance;
    };

    template<typename T> static Instance wrap(std::unique_ptr<T> object)
    {
        Instance result;
        if constexpr (std::is_base_of_v<QObject, T>)
            result.qobject = object.get();
        result.object
            = std::unique_ptr<void, void (*)(void *)>(object.release(), [](void *p) { delete static_cast<T *>(p); });
        return result;
    }

    // The entry to register `type` in; when the type is registered already, logs that the new registration wins.
    Entry &entryFor(const std::type_info &type);
    void *lookup(std::type_index type, const char *typeName);
    void resetInstance(std::type_index type, const void *object);

    std::unordered_map<std::type_index, Entry> _entries;
    std::vector<std::type_index> _creationOrder;
};

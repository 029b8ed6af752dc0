#pragma once

#include <atomic>
#include <memory>

// Counts the connections a server holds and refuses new ones beyond a limit, so a flood of peers cannot take every
// descriptor of the process. Slots are taken on one thread (the server's) and may be given back on any.
class ConnectionLimit {
public:
    // One counted connection; its place is given back when it is released or destroyed. An empty slot counts nothing.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot &&) noexcept = default;
        Slot &operator=(Slot &&other) noexcept;
        ~Slot() { release(); }

        explicit operator bool() const { return _held != nullptr; }
        void release();

    private:
        friend class ConnectionLimit;
        explicit Slot(std::shared_ptr<std::atomic<int>> held);

        std::shared_ptr<std::atomic<int>> _held;
    };

    explicit ConnectionLimit(int maxConnections);

    // A slot, or an empty one while `maxConnections` slots are out.
    Slot tryTake();

private:
    int _maxConnections;
    // Shared with the slots, which may outlive the limit.
    std::shared_ptr<std::atomic<int>> _held;
};

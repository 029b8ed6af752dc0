/*
 * Keeps the count in one atomic shared by the limit and its slots: tryTake adds one if there is
 * room, and a slot's release takes it off again from whatever thread holds the slot.
 */
#include "link/connection_limit.h"

#include <utility>

ConnectionLimit::Slot::Slot(std::shared_ptr<std::atomic<int>> held)
    : _held(std::move(held))
{ }

ConnectionLimit::Slot &ConnectionLimit::Slot::operator=(Slot &&other) noexcept
{
    release();
    _held = std::move(other._held);
    return *this;
}

void ConnectionLimit::Slot::release()
{
    // Empties the slot as it gives the place back, so releasing it again or destroying it
    // subtracts nothing more.
    if (_held)
        std::exchange(_held, nullptr)->fetch_sub(1);
}

ConnectionLimit::ConnectionLimit(int maxConnections)
    : _maxConnections(maxConnections)
    , _held(std::make_shared<std::atomic<int>>(0))
{ }

ConnectionLimit::Slot ConnectionLimit::tryTake()
{
    int held = _held->load();
    do {
        // A failed exchange below reloads `held`, so the limit is tested against the fresh count
        // each round. With a limit of 2, a count of 1 becomes 2, and the next call gets an empty
        // slot.
        if (held >= _maxConnections)
            return {};
    } while (!_held->compare_exchange_weak(held, held + 1));
    return Slot(_held);
}

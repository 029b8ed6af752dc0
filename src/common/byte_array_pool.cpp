#include "common/byte_array_pool.h"

#include <atomic>

ByteArrayPool::ByteArrayPool(std::size_t maxKept, qsizetype largestKept)
    : _maxKept(maxKept)
    , _largestKept(largestKept)
{
    _kept.reserve(maxKept);
}

QByteArray ByteArrayPool::acquire(qsizetype size)
{
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
        if (!it->isDetached() || it->capacity() < size)
            continue;
        // The last other holder released its reference on another thread; everything it did with the bytes must
        // be finished before we write to them.
        std::atomic_thread_fence(std::memory_order_acquire);
        QByteArray array = std::move(*it);
        _kept.erase(it);
        array.resize(size);
        return array;
    }
    QByteArray array;
    // Exactly the size asked for: growing by resize alone would round a 1 MiB block up to 2 MiB.
    array.reserve(size);
    array.resize(size);
    return array;
}

void ByteArrayPool::keep(const QByteArray &array)
{
    if (array.capacity() == 0 || array.capacity() > _largestKept || _maxKept == 0)
        return;
    if (_kept.size() == _maxKept)
        _kept.erase(_kept.begin());
    _kept.push_back(array);
}

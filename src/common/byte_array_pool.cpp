#include "common/byte_array_pool.h"

namespace {

// True once no other holder shares the array's bytes. The acquire load pairs with the last other holder's release of
// its reference, on whatever thread that was, so everything it did with the bytes happens before we write to them.
// (The same as a relaxed load and an acquire fence, in the form ThreadSanitizer understands.) Kept arrays have
// storage, so the data pointer is never null.
bool releasedByEveryOtherHolder(QByteArray &array)
{
    return array.data_ptr().d_ptr()->ref_.loadAcquire() == 1;
}

} // namespace

ByteArrayPool::ByteArrayPool(std::size_t maxKept, qsizetype largestKept)
    : _maxKept(maxKept)
    , _largestKept(largestKept)
{
    _kept.reserve(maxKept);
}

QByteArray ByteArrayPool::acquire(qsizetype size)
{
    for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
        if (it->capacity() < size || !releasedByEveryOtherHolder(*it))
            continue;
        QByteArray array = std::move(*it);
        _kept.erase(std::next(it).base());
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

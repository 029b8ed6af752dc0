#pragma once

#include <QByteArray>

#include <vector>

// Byte arrays for blocks that go from one thread to another, reusing the memory of blocks that every other holder has
// let go of. A transfer moves blocks of 1 MiB; allocating each afresh made the kernel fault in and zero new pages for
// a large share of them, a tenth of each side's CPU. Used by one thread; the arrays it hands out may go anywhere.
class ByteArrayPool {
public:
    // Remembers at most `maxKept` arrays of at most `largestKept` bytes each; beyond that the oldest is forgotten
    // (and freed by its last holder), and a larger array is never kept.
    ByteArrayPool(std::size_t maxKept, qsizetype largestKept);

    // An array of `size` bytes, its contents unspecified: the kept array last let go of by every other holder when one
    // has the room (its memory is the likeliest to be in a cache still), else a new one.
    QByteArray acquire(qsizetype size);
    // Remembers `array` so that its memory is reused once all other copies of it are gone.
    void keep(const QByteArray &array);

private:
    std::size_t _maxKept;
    qsizetype _largestKept;
    std::vector<QByteArray> _kept;
};

#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

// A moment with microsecond resolution (QDateTime stops at milliseconds), in local time unless marked universal.
class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(qint64 microsecondsSinceEpoch, bool isUtc = false)
        : _microseconds(microsecondsSinceEpoch)
        , _isUtc(isUtc)
    { }

    static Timestamp now();

    constexpr qint64 microsecondsSinceEpoch() const { return _microseconds; }
    constexpr bool isUtc() const { return _isUtc; }
    constexpr Timestamp plusMicroseconds(qint64 delta) const { return Timestamp(_microseconds + delta, _isUtc); }

    // Local date and time as "yyyy-MM-dd HH:mm:ss.zzz", with three more digits only when the microseconds are not 0.
    QString toString() const;

    friend constexpr bool operator==(const Timestamp &, const Timestamp &) = default;

private:
    qint64 _microseconds = 0;
    bool _isUtc = false;
};

inline size_t qHash(const Timestamp &t, size_t seed = 0) noexcept
{
    return qHashMulti(seed, t.microsecondsSinceEpoch(), t.isUtc());
}

// Where "now" comes from; tests inject their own to age records without sleeping.
using Clock = std::function<Timestamp()>;

inline Clock systemClock()
{
    return [] { return Timestamp::now(); };
}

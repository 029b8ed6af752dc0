/*
 * Each tick closes a gap and keeps the longest in an atomic, which readers compare with the gap
 * still open.
 */
#include "measure/timer_gap_probe.h"

#include "measure/process_figures.h"

#include <algorithm>

TimerGapProbe::TimerGapProbe()
{
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
        const qint64 now = monotonicNs();
        _longestClosedGapNs = std::max(_longestClosedGapNs.load(), now - _lastTickNs.exchange(now));
    });
}

void TimerGapProbe::start()
{
    // Without this the first gap would be counted from clock zero.
    _lastTickNs = monotonicNs();
    _longestClosedGapNs = 0;
    _timer.start(tickMs);
}

qint64 TimerGapProbe::longestGapNs() const
{
    return std::max(_longestClosedGapNs.load(), openGapNs());
}

qint64 TimerGapProbe::openGapNs() const
{
    return monotonicNs() - _lastTickNs.load();
}

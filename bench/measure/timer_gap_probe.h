#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

// A 10 ms timer on the thread that starts it, the UI thread: the longest gap between two of its ticks is the longest
// time that thread was kept from its event loop (painting, input, the app's own timers). Readable from any thread,
// also while the UI thread is held: the gap still open then counts too.
class TimerGapProbe : public QObject {
public:
    static constexpr int tickMs = 10;

    TimerGapProbe();

    // Starts the timer, forgetting the gaps measured so far. The probe's thread only.
    void start();

    // Any thread, once started.
    qint64 longestGapNs() const;
    // Since the last tick; grows without bound while the UI thread is held.
    qint64 openGapNs() const;

private:
    QTimer _timer;
    std::atomic<qint64> _lastTickNs = 0;
    std::atomic<qint64> _longestClosedGapNs = 0;
};

#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// Tells when one file's progress is worth reporting and how fast it moves: at most one report per `interval` (the UI
// needs no more, and a report per block would cost the transfer its speed), and a rate smoothed over the last second
// or so, so the time left does not jump with every block. Used on whichever thread moves the file.
class ProgressMeter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds interval { 100 };

    explicit ProgressMeter(Clock clock = &std::chrono::steady_clock::now);

    // Records that `bytesDone` bytes are done; true when a report is due (never twice within `interval`).
    bool advance(qint64 bytesDone);
    // Bytes a second, as of the last report; 0 until two reports span some time.
    double bytesPerSecond() const { return _bytesPerSecond; }

private:
    Clock _clock;
    std::chrono::steady_clock::time_point _lastReport;
    qint64 _bytesAtLastReport = 0;
    double _bytesPerSecond = 0;
    bool _reported = false;
};

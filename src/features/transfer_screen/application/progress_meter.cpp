#include "features/transfer_screen/application/progress_meter.h"

namespace {

// Weight of the newest interval's rate: about the last ten reports (one second) shape the figure.
constexpr double newestWeight = 0.2;

} // namespace

ProgressMeter::ProgressMeter(Clock clock)
    : _clock(std::move(clock))
{ }

bool ProgressMeter::advance(qint64 bytesDone)
{
    const auto now = _clock();
    if (!_reported) {
        _reported = true;
        _lastReport = now;
        _bytesAtLastReport = bytesDone;
        return true;
    }
    const std::chrono::duration<double> elapsed = now - _lastReport;
    if (elapsed < interval)
        return false;
    const double rate = double(bytesDone - _bytesAtLastReport) / elapsed.count();
    _bytesPerSecond = _bytesPerSecond == 0 ? rate : newestWeight * rate + (1 - newestWeight) * _bytesPerSecond;
    _lastReport = now;
    _bytesAtLastReport = bytesDone;
    return true;
}

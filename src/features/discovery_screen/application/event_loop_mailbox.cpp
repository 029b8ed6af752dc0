#include "features/discovery_screen/application/event_loop_mailbox.h"

#include <QElapsedTimer>

namespace {

// A burst of small messages (thousands of texts) would otherwise hold the UI thread until the last one: timers and
// painting wait no longer than this between turns.
constexpr qint64 drainSliceNs = 5 * 1000 * 1000;

} // namespace

std::shared_ptr<EventLoopMailbox> EventLoopMailbox::create()
{
    return std::shared_ptr<EventLoopMailbox>(
        new EventLoopMailbox, [](EventLoopMailbox *mailbox) { mailbox->deleteLater(); });
}

void EventLoopMailbox::post(std::function<void()> call)
{
    QMutexLocker lock(&_mutex);
    _pending.push_back(std::move(call));
    // One queued drain serves every call posted before it runs.
    if (_pending.size() == 1)
        _scheduleDrain();
}

void EventLoopMailbox::_scheduleDrain()
{
    QMetaObject::invokeMethod(this, &EventLoopMailbox::_drain, Qt::QueuedConnection);
}

void EventLoopMailbox::_drain()
{
    QElapsedTimer slice;
    slice.start();
    QMutexLocker lock(&_mutex);
    while (!_pending.empty()) {
        if (slice.nsecsElapsed() > drainSliceNs) {
            _scheduleDrain();
            return;
        }
        // The call stays queued while it runs, so posts meanwhile see a non-empty queue and schedule nothing.
        std::function<void()> call = std::move(_pending.front());
        lock.unlock();
        if (!_detached)
            call();
        lock.relock();
        _pending.pop_front();
    }
}

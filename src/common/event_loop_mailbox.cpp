#include "common/event_loop_mailbox.h"

#include <QElapsedTimer>

namespace {

// A burst of small messages (thousands of texts) would otherwise hold the thread until the last one. Several mailboxes
// drain in one turn of the event loop when a burst flows through them all (a link's, its receive worker's, the
// service's), and their slices add up: at 5 ms each, the receiving UI thread's timers waited up to 23 ms.
constexpr qint64 drainSliceNs = 2 * 1000 * 1000;

} // namespace

std::shared_ptr<EventLoopMailbox> EventLoopMailbox::create()
{
    return std::shared_ptr<EventLoopMailbox>(
        new EventLoopMailbox(nullptr), [](EventLoopMailbox *mailbox) { mailbox->deleteLater(); });
}

EventLoopMailbox::EventLoopMailbox(QObject *parent)
    : QObject(parent)
{
    connect(this, &EventLoopMailbox::_drainRequested, this, &EventLoopMailbox::_drain, Qt::QueuedConnection);
}

void EventLoopMailbox::post(std::function<void()> call)
{
    QMutexLocker lock(&_mutex);
    _posted.push_back(std::move(call));
    // One queued drain serves every call posted before it has finished.
    if (!_drainScheduled) {
        _drainScheduled = true;
        _scheduleDrain();
    }
}

void EventLoopMailbox::_scheduleDrain()
{
    Q_EMIT _drainRequested(QPrivateSignal());
}

void EventLoopMailbox::_drain()
{
    _run(true);
}

void EventLoopMailbox::runPosted()
{
    _run(false);
}

void EventLoopMailbox::_run(bool yielding)
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (_taken.empty()) {
            // Everything posted so far in one go, so posting threads seldom wait for the lock.
            QMutexLocker lock(&_mutex);
            if (_posted.empty()) {
                // A drain still scheduled after runPosted finds nothing and clears this itself.
                if (yielding)
                    _drainScheduled = false;
                return;
            }
            _taken.swap(_posted);
        }
        while (!_taken.empty()) {
            if (yielding && slice.nsecsElapsed() > drainSliceNs) {
                _scheduleDrain();
                return;
            }
            const std::function<void()> call = std::move(_taken.front());
            _taken.pop_front();
            if (!_detached)
                call();
        }
    }
}

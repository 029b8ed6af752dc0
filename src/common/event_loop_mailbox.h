#pragma once

#include <QMutex>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// Calls from other threads to objects of the thread the mailbox lives on: the UI thread (from every other thread), or
// a receive worker's thread (from the UI thread); common/threads.h maps who posts where. Posted calls run there in the
// order posted, one wake-up serving every call posted before it runs, and are dropped once the receiver has
// detached.
class EventLoopMailbox : public QObject {
    Q_OBJECT
public:
    // For a receiver that may be destroyed first: freed on the UI thread's event loop whichever thread lets go last.
    // Create it on the UI thread.
    static std::shared_ptr<EventLoopMailbox> create();
    // Owned by `parent` and living on its thread; for a receiver that outlives the calls posted to it.
    explicit EventLoopMailbox(QObject *parent);

    // Any thread.
    void post(std::function<void()> call);
    // The mailbox's thread: runs every call posted so far, now, without yielding to the event loop.
    void runPosted();
    // The mailbox's thread: calls not yet run are dropped, and so are later ones.
    void detach() { _detached = true; }

Q_SIGNALS:
    // Asks the mailbox's thread for a drain. Connected once, on that thread, so that nothing the posting thread made
    // travels through Qt's event queue, whose lock the thread sanitizer cannot see.
    void _drainRequested(QPrivateSignal);

private:
    // The mailbox's thread: runs pending calls for a short while, then yields to the event loop if more are left.
    void _drain();
    // Runs posted calls in order; `yielding`: for a short while only, scheduling a drain for the rest.
    void _run(bool yielding);
    void _scheduleDrain();

    QMutex _mutex;
    // Guarded by the mutex.
    std::deque<std::function<void()>> _posted;
    bool _drainScheduled = false;
    // The mailbox's thread only: calls taken from `_posted`, to run before anything posted since.
    std::deque<std::function<void()>> _taken;
    bool _detached = false;
};

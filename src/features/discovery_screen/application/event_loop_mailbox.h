#pragma once

#include <QMutex>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// Calls from the link I/O thread to an object of the UI thread that may be destroyed first. Posted calls run on the
// UI thread in the order posted, and are dropped once the receiver has detached. Create it on the UI thread.
class EventLoopMailbox : public QObject {
    Q_OBJECT
public:
    // Freed on the UI thread's event loop whichever thread lets go last.
    static std::shared_ptr<EventLoopMailbox> create();

    // Any thread.
    void post(std::function<void()> call);
    // UI thread: calls not yet run are dropped, and so are later ones.
    void detach() { _detached = true; }

private:
    EventLoopMailbox() = default;

    // UI thread: runs pending calls for a short while, then yields to the event loop if more are left.
    void _drain();
    void _scheduleDrain();

    QMutex _mutex;
    std::deque<std::function<void()>> _pending;
    bool _detached = false;
};

#pragma once

#include <QObject>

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

    bool _detached = false;
};

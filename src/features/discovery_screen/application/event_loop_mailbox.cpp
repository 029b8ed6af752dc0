#include "features/discovery_screen/application/event_loop_mailbox.h"

std::shared_ptr<EventLoopMailbox> EventLoopMailbox::create()
{
    return std::shared_ptr<EventLoopMailbox>(
        new EventLoopMailbox, [](EventLoopMailbox *mailbox) { mailbox->deleteLater(); });
}

void EventLoopMailbox::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (!_detached)
                call();
        },
        Qt::QueuedConnection);
}

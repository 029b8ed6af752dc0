#include "link/link_io_thread.h"

#include <QCoreApplication>

#include <pthread.h>

#include <mutex>

LinkIoThread::LinkIoThread()
    : _work(boost::asio::make_work_guard(_context))
    , _thread([this] {
        pthread_setname_np(pthread_self(), "tavrin-link-io");
        _context.run();
    })
{ }

LinkIoThread::~LinkIoThread()
{
    // Operations still pending (a link closing in the background) are dropped with the context, which closes their
    // sockets.
    _context.stop();
    _thread.join();
}

std::shared_ptr<LinkIoThread> LinkIoThread::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<LinkIoThread> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<LinkIoThread> thread = current.lock();
    if (!thread) {
        thread = std::shared_ptr<LinkIoThread>(new LinkIoThread, [](LinkIoThread *ending) {
            // An owner on the I/O thread let go last: the thread cannot join itself, so the application's thread ends
            // it.
            if (std::this_thread::get_id() == ending->_thread.get_id() && QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [ending] { delete ending; }, Qt::QueuedConnection);
            else if (std::this_thread::get_id() != ending->_thread.get_id())
                delete ending;
        });
        current = thread;
    }
    return thread;
}

#include "link/link_io_thread.h"

#include "common/event_loop_mailbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <pthread.h>

#include <thread>

class LinkIoThread::Running {
public:
    Running()
        : _work(boost::asio::make_work_guard(_context))
        , _thread([this] {
            pthread_setname_np(pthread_self(), "tavrin-link-io");
            _context.run();
        })
    { }

    ~Running()
    {
        // Operations still pending (a link closing in the background) are dropped with the context, which closes
        // their sockets.
        _context.stop();
        _thread.join();
    }

    boost::asio::io_context &context() { return _context; }
    bool isCurrent() const { return std::this_thread::get_id() == _thread.get_id(); }

private:
    boost::asio::io_context _context { 1 };
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
    std::thread _thread;
};

LinkIoThread::LinkIoThread()
{
    _running = std::shared_ptr<Running>(new Running, [mailbox = EventLoopMailbox::create()](Running *ending) {
        // The last copy can go on the thread itself (an attempt's last step), which cannot join itself: the UI
        // thread ends it. The call keeps the mailbox until it has run.
        if (ending->isCurrent())
            mailbox->post([ending, mailbox] { delete ending; });
        else
            delete ending;
    });
}

boost::asio::io_context &LinkIoThread::context() const
{
    return _running->context();
}

#include "link/link_io_thread.h"

#include "common/event_loop_mailbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <pthread.h>

#include <thread>

namespace {

std::thread runUntilStopped(boost::asio::io_context &context, const char *name)
{
    return std::thread([&context, name] {
        pthread_setname_np(pthread_self(), name);
        const auto work = boost::asio::make_work_guard(context);
        context.run();
    });
}

} // namespace

class LinkIoThread::Running {
public:
    Running()
        : _thread(runUntilStopped(_context, "tavrin-link-io"))
        , _fileReadThread(runUntilStopped(_fileReads, "tavrin-file-read"))
    { }

    ~Running()
    {
        // Operations still pending (a link closing in the background) are dropped with the contexts, which closes
        // their sockets; the file reads go first, since they hold links' sessions.
        _fileReads.stop();
        _context.stop();
        _fileReadThread.join();
        _thread.join();
    }

    boost::asio::io_context &context() { return _context; }
    boost::asio::io_context &fileReads() { return _fileReads; }
    bool isCurrent() const { return std::this_thread::get_id() == _thread.get_id(); }

private:
    boost::asio::io_context _context { 1 };
    // Declared after the link context, so that its pending reads go first.
    boost::asio::io_context _fileReads { 1 };
    std::thread _thread;
    std::thread _fileReadThread;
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

boost::asio::io_context &LinkIoThread::fileReads() const
{
    return _running->fileReads();
}

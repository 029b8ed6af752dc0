/*
 * Checks that posted calls run in order on the mailbox's own thread, that a long queue leaves the
 * event loop its turns, and that detaching drops calls. Calls run from an event loop, so the cases
 * post first and then wait with the loop spinning. The posted lambdas capture locals by reference,
 * so the waits also keep those locals alive until the calls have run.
 */
#include "common/event_loop_mailbox.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

class TestEventLoopMailbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Another thread keeps posting while the UI thread drains, so posts land both before and during drains.
    void runsCallsFromAnotherThreadInPostedOrderOnItsOwnThread()
    {
        constexpr int count = 200000;
        const std::shared_ptr<EventLoopMailbox> mailbox = EventLoopMailbox::create();
        std::vector<int> ran;
        bool allOnUiThread = true;
        QThread *poster = QThread::create([&] {
            for (int i = 0; i < count; ++i)
                mailbox->post([&, i] {
                    allOnUiThread = allOnUiThread && QThread::currentThread() == thread();
                    ran.push_back(i);
                });
        });
        poster->start();
        QTRY_COMPARE_WITH_TIMEOUT(int(ran.size()), count, 30000);
        // The thread must have finished before the delete, as destroying a running QThread is
        // fatal.
        QVERIFY(poster->wait());
        delete poster;
        QVERIFY(allOnUiThread);
        for (int i = 0; i < count; ++i)
            QCOMPARE(ran[std::size_t(i)], i);
    }

    // A long burst yields to the event loop (timers get their turn) and resumes where it stopped, before anything
    // posted meanwhile.
    void aLongBurstYieldsToTheEventLoopAndKeepsItsOrder()
    {
        const std::shared_ptr<EventLoopMailbox> mailbox = EventLoopMailbox::create();
        std::vector<int> ran;
        int ranBeforeTimer = -1;
        for (int i = 0; i < 40; ++i)
            mailbox->post([&, i] {
                // Forty calls of at least 1 ms each make the burst last 40 ms or more, far beyond
                // the 2 ms timer below.
                QThread::msleep(1);
                ran.push_back(i);
            });
        QTimer::singleShot(2, this, [&] {
            ranBeforeTimer = int(ran.size());
            // Posted while part of the burst still waits, so -1 must come out after 39, as the
            // 41st entry.
            mailbox->post([&] { ran.push_back(-1); });
        });
        QTRY_COMPARE(int(ran.size()), 41);
        QVERIFY2(ranBeforeTimer > 0 && ranBeforeTimer < 40, "the timer ran in the middle of the burst");
        QCOMPARE(ran.back(), -1);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(ran[std::size_t(i)], i);
    }

    // The receive worker's inbox: owned by an object of a worker thread, its calls run on that thread.
    void anOwnedMailboxRunsCallsOnItsParentsThread()
    {
        QThread worker;
        auto *receiver = new QObject;
        auto *inbox = new EventLoopMailbox(receiver);
        // The inbox already exists as the receiver's child and has to follow it to the worker;
        // otherwise the calls would run on this thread and add 0.
        receiver->moveToThread(&worker);
        connect(&worker, &QThread::finished, receiver, &QObject::deleteLater);
        worker.start();
        // Atomic because the worker adds to it while this thread polls it.
        std::atomic<int> ranOnWorker = 0;
        for (int i = 0; i < 1000; ++i)
            inbox->post([&] { ranOnWorker += QThread::currentThread() == &worker ? 1 : 0; });
        QTRY_COMPARE(ranOnWorker.load(), 1000);
        worker.quit();
        QVERIFY(worker.wait());
    }

    void detachingDropsQueuedAndLaterCalls()
    {
        const std::shared_ptr<EventLoopMailbox> mailbox = EventLoopMailbox::create();
        int ran = 0;
        mailbox->post([&] { ++ran; });
        // No event loop turn has passed since the first post, so that call is still queued here.
        mailbox->detach();
        mailbox->post([&] { ++ran; });
        QTest::qWait(50);
        QCOMPARE(ran, 0);
    }
};

QTEST_GUILESS_MAIN(TestEventLoopMailbox)
#include "test_event_loop_mailbox.moc"

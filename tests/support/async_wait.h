#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QTest>

// Runs the event loop until `future` finishes or `timeoutMs` passes; true when it finished.
template<typename T> bool waitForFuture(const QFuture<T> &future, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    return future.isFinished();
}

// True when the finished `future` carries a failure.
template<typename T> bool futureFailed(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return false;
    } catch (...) {
        return true;
    }
}

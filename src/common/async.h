#pragma once

#include <QException>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QString>

#include <exception>

// Operations that wait return a QFuture completed on the UI thread. A failure completes the future with a
// TavrinError (or the exception a collaborator raised); a caller that does not wait for the outcome hands the future
// to Async::logFailure, so the failure leaves a trace.
class TavrinError : public QException {
public:
    explicit TavrinError(QString message)
        : _message(std::move(message))
        , _utf8(_message.toUtf8())
    { }

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }
    void raise() const override { throw *this; }
    TavrinError *clone() const override { return new TavrinError(*this); }

private:
    QString _message;
    QByteArray _utf8;
};

namespace Async {

template<typename T> QFuture<T> ready(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> ready()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template<typename T = void> QFuture<T> failed(const QString &message)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(TavrinError(message));
    promise.finish();
    return promise.future();
}

// Logs a failure of `future`, which nobody waits for (a user's action, a background copy), as a warning on
// `category`: "<what> failed: <reason>". Success and cancellation log nothing.
template<typename T> void logFailure(QFuture<T> future, const QLoggingCategory &(*category)(), const QString &what)
{
    future.then([category, what](QFuture<T> finished) {
        try {
            finished.waitForFinished();
        } catch (const std::exception &error) {
            qCWarning(category).noquote() << what << "failed:" << error.what();
        }
    });
}

} // namespace Async

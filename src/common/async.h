#pragma once

#include <QException>
#include <QFuture>
#include <QPromise>
#include <QString>

// Operations that wait return a QFuture completed on the UI thread. A failure completes the future with a
// TavrinError (or the exception a collaborator raised); callers that do not handle it simply let it go.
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

} // namespace Async

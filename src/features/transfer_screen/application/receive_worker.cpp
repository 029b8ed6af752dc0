#include "features/transfer_screen/application/receive_worker.h"

#include "common/event_loop_mailbox.h"
#include "common/thread_sanitizer.h"

#include <QThread>

using namespace Qt::StringLiterals;

template<typename... Args>
void ReceiveWorker::_forward(void (StreamReceiver::*report)(Args...), void (ReceiveWorker::*forwarded)(Args...))
{
    connect(
        _receiver.get(), report, this,
        [this, forwarded, mailbox = _mailbox.get()](Args... args) {
            mailbox->post([this, forwarded, values = std::tuple<std::decay_t<Args>...>(args...)] {
                if (!_stopped)
                    std::apply([this, forwarded](const auto &...value) { (this->*forwarded)(value...); }, values);
            });
        },
        Qt::DirectConnection);
}

ReceiveWorker::ReceiveWorker(const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite, QObject *parent)
    : QObject(parent)
    , _thread(new QThread(this))
    , _receiver(std::make_unique<StreamReceiver>(temporaryDirectory, std::move(beforeBodyWrite)))
    , _inbox(new EventLoopMailbox(_receiver.get()))
    , _mailbox(EventLoopMailbox::create())
{
    _thread->setObjectName(u"tavrin-receive"_s);
    _receiver->moveToThread(_thread);

    // Signals of the worker thread reach this object queued, in the order they were sent. Reports go through the
    // mailbox, which runs them in short turns, so a burst of small frames cannot hold the UI thread.
    connect(_thread, &QThread::started, this, [this] {
        if (!_stopped)
            Q_EMIT ready();
    });
    _forward(&StreamReceiver::textParsed, &ReceiveWorker::textReceived);
    _forward(&StreamReceiver::fileBegun, &ReceiveWorker::fileBegun);
    _forward(&StreamReceiver::fileProgressed, &ReceiveWorker::fileProgressed);
    _forward(&StreamReceiver::fileParsed, &ReceiveWorker::fileReceived);
    const auto onUiThread = [mailbox = _mailbox.get()](std::function<void()> call) { mailbox->post(std::move(call)); };
    connect(
        _receiver.get(), &StreamReceiver::messageConsumed, this,
        [this, onUiThread](qint64 bytes) {
            onUiThread([this, bytes] {
                _backlog -= bytes;
                Q_EMIT backlogShrunk(backlogBytes());
            });
        },
        Qt::DirectConnection);
    // Runs on the worker thread as its event loop ends, whether its input ended, it was stopped or it failed.
    connect(
        _thread, &QThread::finished, _receiver.get(),
        [this, onUiThread] {
            _receiver->abandon();
            onUiThread([this] { _onThreadEnded(); });
            markHandedOff(this);
        },
        Qt::DirectConnection);

    _thread->start();
}

ReceiveWorker::~ReceiveWorker()
{
    stop();
    _thread->wait();
    markTakenOver(this);
    _mailbox->detach();
}

void ReceiveWorker::feed(const QByteArray &message)
{
    if (_ended())
        return;
    _backlog += message.size();
    // Through the receiver's own mailbox, so a call still queued when it is gone is dropped with it; a burst of small
    // messages wakes the worker once rather than once each.
    _inbox->post([receiver = _receiver.get(), message] { receiver->parserEntry(message); });
}

void ReceiveWorker::endInput()
{
    if (_inputEnded || _stopped)
        return;
    _inputEnded = true;
    if (_threadEnded) {
        Q_EMIT drained();
        return;
    }
    // Behind every message fed so far; a worker that fails on one of them ends before this runs, and the end of its
    // thread says it has drained.
    _inbox->post([] { QThread::currentThread()->quit(); });
}

void ReceiveWorker::stop()
{
    _stopped = true;
    _thread->requestInterruption();
    _thread->quit();
}

qint64 ReceiveWorker::backlogBytes() const
{
    return _ended() ? 0 : _backlog;
}

void ReceiveWorker::_onThreadEnded()
{
    _threadEnded = true;
    if (_inputEnded && !_stopped)
        Q_EMIT drained();
}

bool ReceiveWorker::_ended() const
{
    return _stopped || _threadEnded;
}

/*
 * Runs one link attempt at a time and turns its outcome into a signal. `start` calls the opener
 * and waits on its future; the answer, the timer or `cancel` ends the attempt through `_finish`,
 * whichever comes first. An answer arriving after that no longer matches `_attempt`, and its link
 * is closed.
 */
#include "router/connect_attempt.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString peerCalled(const QString &name)
{
    return name.isEmpty() ? QCoreApplication::translate("ConnectAttempt", "The peer") : name;
}

} // namespace

ConnectAttempt::ConnectAttempt(Opener opener, int timeLimitMs)
    : _opener(std::move(opener))
{
    _timeLimit.setSingleShot(true);
    _timeLimit.setInterval(timeLimitMs);
    connect(&_timeLimit, &QTimer::timeout, this, [this] {
        _finish();
        // Shown in whole seconds, at least 1: 5000 ms reads 5 s, 300 ms reads 1 s.
        Q_EMIT failed(tr("%1 did not answer within %2 s.")
                          .arg(peerCalled(_peerName))
                          .arg(std::max(1, _timeLimit.interval() / 1000)));
    });
}

void ConnectAttempt::start(const DeviceInfo &device)
{
    if (_running)
        return;
    _running = true;
    const quint64 attempt = ++_attempt;
    _peerName = device.name();
    _timeLimit.start();
    Q_EMIT runningChanged();
    // Takes the future itself, not its result, so the continuation also runs when the opener
    // failed with an exception.
    _opener(device).then(this, [this, attempt](QFuture<PeerLinkPtr> done) {
        PeerLinkPtr link;
        QString reason;
        try {
            link = done.result();
        } catch (const std::exception &error) {
            reason = QString::fromUtf8(error.what());
        }
        if (attempt != _attempt || !_running) {
            if (link)
                link->close();
            return;
        }
        // Ends the attempt before the outcome is signalled, so a slot can start another at once.
        _finish();
        if (link)
            Q_EMIT opened(link);
        else
            Q_EMIT failed(failureSentence(_peerName, reason));
    });
}

void ConnectAttempt::cancel()
{
    if (_running)
        _finish();
}

QString ConnectAttempt::failureSentence(const QString &peerName, const QString &reason)
{
    const QString peer = peerCalled(peerName);
    if (reason.contains(u"refused"_s, Qt::CaseInsensitive))
        return tr("%1 is gone: its app is not taking links.").arg(peer);
    if (reason.contains(u"timed out"_s, Qt::CaseInsensitive))
        return tr("%1 did not answer.").arg(peer);
    if (reason.contains(u"unreachable"_s, Qt::CaseInsensitive) || reason.contains(u"no route"_s, Qt::CaseInsensitive))
        return tr("%1 cannot be reached on this network.").arg(peer);
    // The name stands mid-sentence here, hence the lower-case fallback.
    return tr("Could not connect to %1: %2.").arg(peerName.isEmpty() ? tr("the peer") : peerName, reason);
}

void ConnectAttempt::_finish()
{
    _running = false;
    // The first start makes this 1 and its end 2, so the next start is 3 and a late answer to 1 is
    // recognised.
    ++_attempt;
    _timeLimit.stop();
    Q_EMIT runningChanged();
}

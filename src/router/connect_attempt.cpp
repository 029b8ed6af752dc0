#include "router/connect_attempt.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString peerCalled(const QString &name)
{
    return name.isEmpty() ? u"The peer"_s : name;
}

} // namespace

ConnectAttempt::ConnectAttempt(Opener opener, int timeLimitMs)
    : _opener(std::move(opener))
{
    _timeLimit.setSingleShot(true);
    _timeLimit.setInterval(timeLimitMs);
    connect(&_timeLimit, &QTimer::timeout, this, [this] {
        _finish();
        Q_EMIT failed(u"%1 did not answer within %2 s."_s.arg(peerCalled(_peerName))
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
        return u"%1 is gone: its app is not taking links."_s.arg(peer);
    if (reason.contains(u"timed out"_s, Qt::CaseInsensitive))
        return u"%1 did not answer."_s.arg(peer);
    if (reason.contains(u"unreachable"_s, Qt::CaseInsensitive) || reason.contains(u"no route"_s, Qt::CaseInsensitive))
        return u"%1 cannot be reached on this network."_s.arg(peer);
    return u"Could not connect to %1: %2."_s.arg(peerName.isEmpty() ? u"the peer"_s : peerName, reason);
}

void ConnectAttempt::_finish()
{
    _running = false;
    ++_attempt;
    _timeLimit.stop();
    Q_EMIT runningChanged();
}

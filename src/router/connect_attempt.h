#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <functional>

// One attempt at a time to open a link to a peer, with a time limit and a way to cancel it. Either `opened` or
// `failed` follows each start, unless it was cancelled; a link that opens after the time limit or a cancel is closed
// at once.
class ConnectAttempt : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<QFuture<PeerLinkPtr>(const DeviceInfo &)>;

    // A peer on the same network answers in well under a second; five leave room for a busy one, and are as long as
    // a user waits before wondering.
    static constexpr int defaultTimeLimitMs = 5000;

    explicit ConnectAttempt(Opener opener, int timeLimitMs = defaultTimeLimitMs);

    bool isRunning() const { return _running; }
    // Whether there is a way to open links at all.
    bool canOpen() const { return bool(_opener); }
    // Starts opening a link to `device`; does nothing while an attempt runs.
    void start(const DeviceInfo &device);
    // Gives up the running attempt; nothing follows it.
    void cancel();

    // The sentence the user reads when a link to `peerName` could not be opened for `reason` (the link engine's
    // error text).
    static QString failureSentence(const QString &peerName, const QString &reason);

Q_SIGNALS:
    void runningChanged();
    void opened(const PeerLinkPtr &link);
    void failed(const QString &sentence);

private:
    void _finish();

    Opener _opener;
    QTimer _timeLimit;
    QString _peerName;
    bool _running = false;
    // Counts attempts, so the outcome of one that was given up is told apart from the running one's.
    quint64 _attempt = 0;
};

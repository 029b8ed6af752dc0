#pragma once

#include "features/command_line/domain/command_arguments.h"
#include "features/command_line/domain/heard_peer.h"
#include "link/peer_link.h"

#include <QObject>
#include <QTimer>

#include <memory>

class FrameSender;
class PeerScan;
class WsClient;

// One `tavrin send`: finds the peer (or takes host:port as given), opens a link, sends the items in order through
// the same frame sender as the window, then closes the link and waits for the peer's close. It succeeds only when
// every frame has gone out and the peer answered the close: the peer has then read everything we sent.
class SendRun : public QObject {
    Q_OBJECT
public:
    // How long the peer has to answer our close once everything is sent.
    static constexpr int closeDeadlineMs = 10'000;

    // `command` holds texts and files only (standard input already read). `scan` is started only when the peer is
    // given by name.
    SendRun(SendCommand command, WsClient &client, PeerScan &scan, QObject *parent = nullptr);
    ~SendRun() override;

    void start();

Q_SIGNALS:
    void linkOpened(const QString &host, quint16 port);
    // Bytes of the stream handed to the network so far, of `total` (frame heads and file bodies).
    void progress(qint64 sent, qint64 total);
    // The item's frame is on the link (or, for a file, its last block).
    void itemSent(const SendItem &item);
    // Emitted once. `problem` is one sentence, empty when done.
    void finished(ExitCode code, const QString &problem);

private:
    bool _checkFiles();
    void _findPeer();
    void _open(const LinkEndpoint &endpoint);
    void _onLinkOpened(PeerLinkPtr link);
    void _sendFrom(qsizetype index);
    void _onLinkEnded(PeerLink::Completion how);
    void _finish(ExitCode code, const QString &problem = QString());
    QString _currentItemName() const;

    SendCommand _command;
    WsClient &_client;
    PeerScan &_scan;
    QTimer _deadline;
    QString _peerName;
    qint64 _total = 0;
    qint64 _sent = 0;
    qsizetype _next = 0;
    bool _closing = false;
    bool _finished = false;
    PeerLinkPtr _link;
    std::unique_ptr<FrameSender> _sender;
};

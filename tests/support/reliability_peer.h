#pragma once

#include "features/transfer_screen/application/transfer_service.h"
#include "link/ws_server.h"
#include "support/transfer_platform_fakes.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

// The receiving side of the fault tests: a real WebSocket server whose every accepted link goes to a real transfer
// service, as the transfer screen would do. Received files land in `temporaryDirectory()`, the only entry of a
// private root, so a test can show that nothing is written beside it.
class ReceivingPeer : public QObject {
public:
    ReceivingPeer();

    // The server's port, 0 when it could not start.
    qint64 port() const { return _port; }
    QString temporaryDirectory() const;
    // Every entry below the private root, as paths relative to it.
    QStringList filesUnderRoot() const;
    TransferService &service() { return _service; }
    const QList<PeerLinkPtr> &links() const { return _links; }
    // How many bytes of file bodies the receive worker has begun writing.
    qint64 bodyBytes() const { return _bodyBytes; }

    // What the service reported, in order: "text:<text>" or "file:<name>:<file name of path>".
    QStringList events;
    // The paths of the received files, in order.
    QStringList receivedPaths;

private:
    QTemporaryDir _root;
    FakePathProvider _paths;
    FakeFilePicker _picker;
    FakeFileSelector _selector;
    std::atomic<qint64> _bodyBytes = 0;
    TransferService _service { _paths, _picker, _selector, [this](qsizetype bytes) { _bodyBytes += bytes; } };
    WsServer _server { LinkIoThread() };
    qint64 _port = 0;
    QList<PeerLinkPtr> _links;
};

/*
 * Wires a real server to a real transfer service and flattens what the service reports into
 * strings that a test can compare. Links go from the server's signal into the service, and the
 * service's events come back as entries in `events` and `receivedPaths`. All of this happens in
 * the constructor, so the peer is listening, or its port is 0, once it is built.
 */
#include "support/reliability_peer.h"

#include "support/async_wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace Qt::StringLiterals;

ReceivingPeer::ReceivingPeer()
{
    QDir(_root.path()).mkdir(u"received"_s);
    _paths.temporary = temporaryDirectory();
    connect(&_server, &WsServer::linkAccepted, this, [this](const PeerLinkPtr &link) {
        _links.append(link);
        _service.connect(link);
    });
    connect(&_service, &TransferService::transferEvent, this, [this](const TransferEvent &event) {
        if (const auto *text = std::get_if<TextEvent>(&event)) {
            events.append(u"text:"_s + text->text);
            return;
        }
        // Events that are neither a text nor a file leave no entry.
        const auto *file = std::get_if<FileEvent>(&event);
        if (!file)
            return;
        const FileEntry &entry = *file->entry;
        events.append(u"file:%1:%2"_s.arg(entry.name, QFileInfo(entry.path).fileName()));
        receivedPaths.append(entry.path);
    });
    // Started last, when the directory and both handlers are in place, so that no early link is
    // missed.
    const QFuture<qint64> started = _server.start();
    if (waitForFuture(started) && !futureFailed(started))
        _port = started.result();
}

QString ReceivingPeer::temporaryDirectory() const
{
    return _root.filePath(u"received"_s);
}

QStringList ReceivingPeer::filesUnderRoot() const
{
    QStringList files;
    // Hidden and system entries are included, so a stray dot file or a dangling link shows up too.
    QDirIterator entries(_root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (entries.hasNext())
        files.append(QDir(_root.path()).relativeFilePath(entries.next()));
    files.sort();
    return files;
}

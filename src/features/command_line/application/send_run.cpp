/*
 * Delivers the command's items to one peer over one link and reports a single outcome. The files
 * are checked first, then the peer is dialled directly or found by scanning, the items go out in
 * order, and the link is closed. Every path ends in _finish(), where the first outcome wins. A
 * failed file check emits finished() inside start(), so connect to it beforehand.
 */
#include "features/command_line/application/send_run.h"

#include "common/async.h"
#include "features/command_line/application/peer_scan.h"
#include "features/transfer_screen/application/frame_sender.h"
#include "link/ws_client.h"
#include "wire/transfer_frames.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString seconds(std::chrono::milliseconds duration)
{
    // Four significant digits without trailing zeros: 1500 ms gives "1.5" and 10000 ms gives "10".
    return QString::number(double(duration.count()) / 1000, 'g', 4);
}

// Why a file given on the command line cannot be sent, or nothing.
std::optional<QString> unsendable(const QFileInfo &file)
{
    // Existence is tested first because isFile() is false for a missing file too, which would give
    // the wrong reason. A symbolic link to a missing target counts as not existing.
    if (!file.exists())
        return u"it does not exist"_s;
    if (!file.isFile())
        return u"it is not a regular file"_s;
    if (!file.isReadable())
        return u"it cannot be read"_s;
    return std::nullopt;
}

} // namespace

SendRun::SendRun(SendCommand command, WsClient &client, PeerScan &scan, QObject *parent)
    : QObject(parent)
    , _command(std::move(command))
    , _client(client)
    , _scan(scan)
{
    // One timer serves two waits in turn: for the peer to be heard, then for it to answer the
    // close.
    _deadline.setSingleShot(true);
}

SendRun::~SendRun() = default;

void SendRun::start()
{
    if (!_checkFiles())
        return;
    // A peer given as an endpoint needs no scan, so the wait for a name does not apply.
    if (const std::optional<LinkEndpoint> endpoint = parseLinkEndpoint(_command.peer)) {
        _peerName = _command.peer;
        _open(*endpoint);
        return;
    }
    _findPeer();
}

// A file that cannot be sent fails the run before any link is opened, so the peer never sees half a delivery
// that was bound to fail. Its size also gives the total for progress.
bool SendRun::_checkFiles()
{
    for (const SendItem &item : std::as_const(_command.items)) {
        if (item.kind != SendItem::Kind::File) {
            _total += textFrameHead(item.value).bytes().size();
            continue;
        }
        const QFileInfo file(item.value);
        if (const std::optional<QString> why = unsendable(file)) {
            _finish(ExitCode::TransferFailed, u"Cannot send %1: %2."_s.arg(item.value, *why));
            return false;
        }
        // Progress is counted in frame bytes, not file contents alone: a file of 1000 bytes adds
        // 1000 plus the size of its head.
        _total += fileFrameHead(file.fileName(), file.size()).bytes().size() + file.size();
    }
    return true;
}

void SendRun::_findPeer()
{
    const auto tryPeer = [this](const HeardPeer &peer) {
        if (_link || _finished || !peer.answersTo(_command.peer))
            return;
        _peerName = u"%1 (%2)"_s.arg(_command.peer, peer.address);
        _deadline.stop();
        // The timer is used again for the close. If the handler below stayed connected, that later
        // timeout would also run it and report the peer as never heard.
        disconnect(&_deadline, nullptr, this, nullptr);
        disconnect(&_scan, nullptr, this, nullptr);
        _open({ peer.address, quint16(peer.port) });
    };
    connect(&_scan, &PeerScan::peerHeard, this, tryPeer);
    connect(&_deadline, &QTimer::timeout, this, [this] {
        _finish(ExitCode::PeerNotFound,
            u"No peer called %1 was heard within %2 s."_s.arg(_command.peer, seconds(_command.wait)));
    });
    try {
        _scan.start();
    } catch (const TavrinError &error) {
        // The handlers above stay connected, but `_finished` makes tryPeer ignore any peer
        // signalled afterwards.
        _finish(ExitCode::PeerNotFound, u"Cannot listen for peers: %1."_s.arg(error.message()));
        return;
    }
    _deadline.start(_command.wait);
}

void SendRun::_open(const LinkEndpoint &endpoint)
{
    // The continuation takes the future itself, so it runs after a failure too, and result()
    // rethrows the error into the catch below.
    _client.connect(endpoint.host, endpoint.port).then(this, [this, endpoint](QFuture<PeerLinkPtr> opened) {
        try {
            PeerLinkPtr link = opened.result();
            Q_EMIT linkOpened(endpoint.host, endpoint.port);
            _onLinkOpened(std::move(link));
        } catch (const std::exception &error) {
            _finish(ExitCode::PeerNotFound,
                u"Cannot open a link to %1: %2."_s.arg(_peerName, QString::fromUtf8(error.what())));
        }
    });
}

void SendRun::_onLinkOpened(PeerLinkPtr link)
{
    _link = std::move(link);
    _sender = std::make_unique<FrameSender>(*_link);
    // Nothing is expected back; whatever the peer sends is read and dropped, so the link keeps reading to the close.
    connect(_link.get(), &PeerLink::binaryMessageReceived, this, [] {});
    connect(_link.get(), &PeerLink::completed, this, &SendRun::_onLinkEnded);
    connect(_link.get(), &PeerLink::bytesWritten, this, [this](qint64 bytes) {
        _sent += bytes;
        // Capped so that progress never passes the total, should the link count bytes beyond those
        // summed in _checkFiles().
        Q_EMIT progress(std::min(_sent, _total), _total);
    });
    // Sending starts only once the handlers are connected, so no progress or early end is missed.
    _sendFrom(0);
}

// Texts go straight onto the link; a file is waited for before the next item, so an item that fails names itself
// and nothing after it is sent.
void SendRun::_sendFrom(qsizetype index)
{
    // The position is a member so that the continuation can resume from it and _currentItemName()
    // can name the item. For text, file, text: item 0 is sent, item 1 is started and the loop
    // returns; when the file is done, _sendFrom(2) sends the last text and closes.
    for (_next = index; _next < _command.items.size(); ++_next) {
        const SendItem &item = _command.items.at(_next);
        if (item.kind == SendItem::Kind::File) {
            // The item is captured by value for use after this call has returned.
            _sender->sendFile(FrameSender::entryFor(item.value)).then(this, [this, item](QFuture<void> sent) {
                try {
                    sent.waitForFinished();
                } catch (const std::exception &error) {
                    _finish(ExitCode::TransferFailed,
                        u"Sending %1 failed: %2."_s.arg(item.value, QString::fromUtf8(error.what())));
                    return;
                }
                Q_EMIT itemSent(item);
                _sendFrom(_next + 1);
            });
            return;
        }
        _sender->sendText(item.value);
        Q_EMIT itemSent(item);
    }
    // The close frame leaves after every queued message; the peer's answering close is the proof it read them all.
    _closing = true;
    connect(&_deadline, &QTimer::timeout, this, [this] {
        _finish(ExitCode::TransferFailed,
            u"%1 did not answer the closing of the link within %2 s."_s.arg(_peerName).arg(closeDeadlineMs / 1000));
    });
    _deadline.start(closeDeadlineMs);
    _link->close();
}

void SendRun::_onLinkEnded(PeerLink::Completion how)
{
    // A normal completion is a success only after our own close began; earlier it means the peer
    // left with items unsent. Refused and busy are tested before the general cases so that they
    // keep their own messages and exit code.
    if (_closing && how == PeerLink::Completion::Normal)
        return _finish(ExitCode::Done);
    if (how == PeerLink::Completion::Refused)
        return _finish(ExitCode::PeerNotFound, u"%1 refused the link."_s.arg(_peerName));
    if (how == PeerLink::Completion::Busy)
        return _finish(ExitCode::PeerNotFound, u"%1 is busy with another link; try again later."_s.arg(_peerName));
    if (_closing)
        return _finish(ExitCode::TransferFailed, u"The link to %1 broke off while closing."_s.arg(_peerName));
    _finish(ExitCode::TransferFailed, u"The link to %1 ended before %2 was sent."_s.arg(_peerName, _currentItemName()));
}

QString SendRun::_currentItemName() const
{
    // `_next` equals the item count once the loop has run out, so it is held to the last item:
    // with three items, 3 becomes 2. A text is quoted by its first 40 characters at most.
    const SendItem &item = _command.items.at(std::min(_next, _command.items.size() - 1));
    return item.kind == SendItem::Kind::File ? item.value : u"the text \"%1\""_s.arg(item.value.left(40));
}

void SendRun::_finish(ExitCode code, const QString &problem)
{
    // Stopping the sender and closing the link can bring more failures or a completion back here.
    // Setting the flag before either of them keeps finished() to one emission.
    if (_finished)
        return;
    _finished = true;
    _deadline.stop();
    if (_sender)
        _sender->stop(problem);
    if (_link)
        _link->close();
    Q_EMIT finished(code, problem);
}

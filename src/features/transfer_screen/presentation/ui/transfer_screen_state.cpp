/*
 * Runs one stay on the transfer screen between QML, the controller, the platform services and the
 * attempt to link again. setUp restores the kept conversation and binds the first link; later
 * links come from the connect attempt or from the peer, and all of them pass through _bind. Link
 * state is not stored but worked out from the controller and the attempt, whose signals both lead
 * to linkStateChanged. Row actions look the row up in the controller's current lists and do
 * nothing when it is out of range. Results and failures reach the user through the snack queue,
 * and tearDown must come last because it gives the controller up.
 */
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"

#include "common/async.h"
#include "common/logging.h"
#include "features/transfer_screen/presentation/controller/text_links.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// "Saved to Downloads as x (1).png": the folder by its own name, and the name the copy got there.
QString whereSaved(const QString &path)
{
    // For "/data/Downloads/x (1).png" this gives "Downloads" and "x (1).png". The directory is
    // made absolute first, so a relative path still yields a folder name.
    const QFileInfo file(path);
    // A free function has no tr() of its own, so the class is named as the translation context.
    // Both values go into one arg call, which fills the places in a single pass: a folder name
    // that contains "%2" is not taken for a place to fill.
    return QCoreApplication::translate("TransferScreenState", "Saved to %1 as %2")
        .arg(file.absoluteDir().dirName(), file.fileName());
}

} // namespace

// Only stores and connects; the link waits in _socket until setUp binds it. The controller,
// router, clipboard and opener are held by reference and must outlive their use here.
TransferScreenState::TransferScreenState(TransferController &controller, std::function<void()> releaseController,
    AppRouter &router, Clipboard &clipboard, FileOpener &opener, DeviceInfo deviceInfo, PeerLinkPtr socket,
    ConnectAttempt::Opener openLink)
    : _controller(controller)
    , _releaseController(std::move(releaseController))
    , _router(router)
    , _clipboard(clipboard)
    , _opener(opener)
    , _deviceInfo(std::move(deviceInfo))
    , _socket(std::move(socket))
    , _chatFollower(*_controller.messageModel(), TranscriptModel::IsOwnRole)
    , _connectAttempt(std::move(openLink))
{
    _files.setSourceModel(_controller.fileModel());
    // The link properties in QML depend on two sources, the controller being closed and the
    // attempt running, so a change in either one announces them all.
    connect(&_controller, &TransferController::isClosedChanged, this, &TransferScreenState::linkStateChanged);
    connect(&_connectAttempt, &ConnectAttempt::runningChanged, this, &TransferScreenState::linkStateChanged);
    // A link opened on request takes the same way into the controller as the first one, so the
    // screen and its transcript stay in place.
    connect(&_connectAttempt, &ConnectAttempt::opened, this, &TransferScreenState::_bind);
    connect(
        &_connectAttempt, &ConnectAttempt::failed, this, [this](const QString &sentence) { _snacks.show(sentence); });
    connect(&_controller, &TransferController::autoSaved, this, &TransferScreenState::_sayWhereSaved);
    connect(&_controller, &TransferController::autoSaveFailed, this,
        [this](const FileEntryPtr &entry, const QString &reason) {
            _snacks.show(tr("Could not auto-save %1: %2.").arg(entry->name, reason));
        });
    connect(
        &_controller, &TransferController::autoSaveEnabledChanged, this, &TransferScreenState::autoSaveEnabledChanged);
    connect(&_controller, &TransferController::inputTextChanged, this, &TransferScreenState::inputTextChanged);
}

// Does not dispose or release the controller: that is tearDown's work.
TransferScreenState::~TransferScreenState() = default;

void TransferScreenState::setUp()
{
    // A peer that linked to us before we heard it is only a placeholder record, without a name or host of its own
    // (its port unknown): its conversation is not kept, lest every such peer share one.
    if (_deviceInfo.tcpPort() > 0)
        _controller.restore(PeerKey { _deviceInfo.name(), _deviceInfo.roomCode() });
    // _bind takes its argument by value, so it works on a copy and can move that back into
    // _socket.
    _bind(_socket);
}

void TransferScreenState::tearDown()
{
    // The attempt goes first, since a link that it opened later would be bound to a controller
    // already given up.
    _connectAttempt.cancel();
    // Cuts all the controller's signals to this screen, so nothing that disposing it sets off
    // changes the screen or shows a snack.
    disconnect(&_controller, nullptr, this, nullptr);
    _controller.dispose();
    // Must stay last: the callback may end the controller's life, so _controller is not touched
    // after it.
    _releaseController();
}

QString TransferScreenState::endedLinkText(PeerLink::Completion how, const QString &peerName)
{
    // With no name known, Normal reads "The peer left"; with the name "Desk" it reads "Desk left".
    const QString peer = peerName.isEmpty() ? tr("The peer") : peerName;
    switch (how) {
    case PeerLink::Completion::Normal:
        return tr("%1 left").arg(peer);
    case PeerLink::Completion::Error:
        return tr("Link lost: the connection broke");
    case PeerLink::Completion::Refused:
        return tr("Link lost: %1 does not take links from this device").arg(peer);
    case PeerLink::Completion::Busy:
        return tr("Link lost: %1 is busy with another link, try again later").arg(peer);
    case PeerLink::Completion::Cancelled:
        return tr("Link ended: a file in flight was cancelled");
    }
    // Reached only for a value outside the cases above. The switch has no default, so compilers
    // that check enum switches can point out a new Completion that lacks a sentence.
    return QString();
}

QString TransferScreenState::linkState() const
{
    // Tested first, because the controller stays closed while a new link is being opened and would
    // otherwise still show how the old one ended.
    if (isConnecting())
        return tr("Connecting…");
    return _controller.isClosed() ? endedLinkText(_controller.ending(), _deviceInfo.name()) : QString();
}

bool TransferScreenState::isLinked() const
{
    return !_controller.isClosed();
}

bool TransferScreenState::canConnectAgain() const
{
    // False while an attempt runs, so a second one cannot start beside it.
    return _controller.isClosed() && !isConnecting() && _connectAttempt.canOpen();
}

bool TransferScreenState::autoSaveEnabled() const
{
    return _controller.autoSaveEnabled();
}

QString TransferScreenState::autoSaveToolTip() const
{
    const std::optional<QString> directory = _controller.autoSaveDirectory();
    // Without a directory from the controller the text falls back to naming the downloads folder
    // in general.
    return directory ? tr("Copy every received file to %1").arg(QDir::toNativeSeparators(*directory))
                     : tr("Copy every received file to the downloads folder");
}

QString TransferScreenState::windowTitle() const
{
    return _deviceInfo.name().isEmpty() ? ScreenState::windowTitle() : _deviceInfo.name() + QStringLiteral(" - Tavrin");
}

QString TransferScreenState::inputText() const
{
    return _controller.inputText();
}

void TransferScreenState::setInputText(const QString &text)
{
    _controller.setInputText(text);
}

QAbstractItemModel *TransferScreenState::messages() const
{
    return _controller.messageModel();
}

void TransferScreenState::goBack()
{
    _router.pop();
}

void TransferScreenState::sendText()
{
    _controller.sendText();
}

bool TransferScreenState::sendOnEnter(Qt::KeyboardModifiers modifiers)
{
    // Shift decides alone, whatever other modifiers are held with it. The return value tells
    // whether the key was used up, not whether anything was sent.
    if (modifiers.testFlag(Qt::ShiftModifier))
        return false;
    sendText();
    return true;
}

void TransferScreenState::openLink(const QUrl &url)
{
    if (TextLinks::isOpenable(url))
        _opener.openUrl(url);
}

void TransferScreenState::pickFiles()
{
    _tellFailure(_controller.pickFiles(), tr("send the files"));
}

void TransferScreenState::sendUrls(const QList<QUrl> &urls)
{
    // Sorts the URLs into three groups first, so each kind of refusal gives one message however
    // many items it covers. A file, a folder "Pics" and a web address give two messages and one
    // send of one file.
    QStringList files;
    QStringList folders;
    QStringList elsewhere;
    for (const QUrl &url : urls) {
        const QFileInfo file(url.toLocalFile());
        // Has to come before the folder test, since toLocalFile gives an empty path for a URL that
        // is not local. A local path that does not exist is not a folder either, so it ends up
        // among the files.
        if (!url.isLocalFile())
            elsewhere << url.toDisplayString();
        else if (file.isDir())
            folders << file.fileName();
        else
            files << file.filePath();
    }
    if (!folders.isEmpty())
        _snacks.show(tr("Folders cannot be sent: %1. Send the files in it.").arg(folders.join(u", "_s)));
    if (!elsewhere.isEmpty())
        _snacks.show(tr("Only files on this computer can be sent: %1.").arg(elsewhere.join(u", "_s)));
    // Dropping only folders or web addresses starts no transfer. The order within the files is the
    // order of the URLs.
    if (!files.isEmpty())
        _tellFailure(_controller.sendFiles(files), tr("send the files"));
}

bool TransferScreenState::pasteFiles()
{
    const QList<QUrl> urls = _clipboard.fileUrls();
    // A browser's copied link may come as a URI list too; that is text to paste, not a file.
    if (std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
        return false;
    // One local file is enough to get here; web addresses and folders in the same list are then
    // refused by sendUrls. An empty list has already returned false above.
    sendUrls(urls);
    return true;
}

void TransferScreenState::toggleAutoSave()
{
    _tellFailure(_controller.toggleAutoSave(), tr("switch auto-save"));
}

void TransferScreenState::copyLine(int row)
{
    const QStringList lines = _controller.messages();
    // The row comes from QML and may be stale, for instance after the conversation was cleared, so
    // it is checked against the list just read.
    if (row < 0 || row >= lines.size())
        return;
    if (_clipboard.setText(lines.at(row)))
        _snacks.show(tr("Copied"));
    else
        _snacks.show(tr("Could not copy the line: the clipboard refused it."));
}

void TransferScreenState::download(int row)
{
    const FileEntryPtr entry = _fileAt(row);
    if (!entry || entry->state != FileState::Done)
        return;
    // Taken before the download starts, because a changed path is the only sign that the file was
    // saved elsewhere.
    const QString before = entry->path;
    QFuture<void> saved = _controller.download(entry);
    _tellFailure(saved, tr("save %1").arg(entry->name));
    // A dismissed dialog leaves the entry where it was, and is no news.
    saved.then(this, [this, entry, before] {
        if (entry->path != before)
            _sayWhereSaved(entry);
    });
}

void TransferScreenState::open(int row)
{
    const FileEntryPtr entry = _presentFileAt(row, tr("open %1"));
    if (!entry)
        return;
    // Goes by the file's name, not its content. A non-image leaves the viewer as it is.
    if (!FileRowsModel::isImage(entry->name)) {
        _opener.open(entry->path);
        return;
    }
    // Setting the URL is what opens the viewer, as isViewingImage only tests whether it is empty.
    _viewedImage = QUrl::fromLocalFile(entry->path);
    Q_EMIT viewedImageChanged();
}

void TransferScreenState::showInFolder(int row)
{
    if (const FileEntryPtr entry = _presentFileAt(row, tr("show %1")))
        _opener.showInFolder(entry->path);
}

void TransferScreenState::cancel(int row)
{
    const FileEntryPtr entry = _fileAt(row);
    // Rows in another state, Done among them, are left alone, as are rows out of range.
    if (entry && (entry->state == FileState::Waiting || entry->state == FileState::Moving))
        _controller.cancel(entry);
}

void TransferScreenState::closeViewer()
{
    // Closing a viewer that is already closed emits no change.
    if (_viewedImage.isEmpty())
        return;
    _viewedImage.clear();
    Q_EMIT viewedImageChanged();
}

void TransferScreenState::connectAgain()
{
    // Checked again here, so a click that arrives after the state has changed does nothing. The
    // outcome comes later through the attempt's signals: opened binds the link, failed shows its
    // sentence.
    if (canConnectAgain())
        _connectAttempt.start(_deviceInfo);
}

void TransferScreenState::cancelConnecting()
{
    _connectAttempt.cancel();
}

void TransferScreenState::clearConversation()
{
    _controller.clearConversation();
}

bool TransferScreenState::adoptIncomingLink(const PeerLinkPtr &link, const QString &remoteAddress)
{
    // The address must match the peer's as text, and a link that is still open is never replaced.
    // On false nothing has changed here, and the link is still the caller's to deal with.
    if (!_controller.isClosed() || remoteAddress != _deviceInfo.ip())
        return false;
    // The peer got through first, so our own attempt is dropped; were it to succeed later, it
    // would bind a second link over this one.
    _connectAttempt.cancel();
    _bind(link);
    return true;
}

void TransferScreenState::_sayWhereSaved(const FileEntryPtr &entry)
{
    // The folder is fixed now, so the Show button opens the place this message names even if the
    // entry's path changes before it is pressed.
    const QString folder = QFileInfo(entry->path).absolutePath();
    _snacks.show(whereSaved(entry->path), tr("Show"), [this, folder] { _opener.open(folder); });
}

void TransferScreenState::_tellFailure(QFuture<void> work, const QString &what)
{
    Async::logFailure(work, lcTransfer, what);
    // The continuation takes the future itself rather than a result, so it runs after a failure
    // too. With this object as context it runs on the object's thread and is dropped if the screen
    // is gone by then.
    work.then(this, [this, what](QFuture<void> done) {
        try {
            // The work has already finished, so this does not block; it rethrows the exception
            // that the future holds, if there is one.
            done.waitForFinished();
        } catch (const std::exception &error) {
            _snacks.show(tr("Could not %1: %2.").arg(what, QString::fromUtf8(error.what())));
        }
    });
}

void TransferScreenState::_bind(PeerLinkPtr link)
{
    _socket = std::move(link);
    _controller.init(_socket);
}

FileEntryPtr TransferScreenState::_fileAt(int row) const
{
    const QList<FileEntryPtr> entries = _controller.files();
    // The row is an index into the controller's list, so negative rows and those at or past its
    // size give null.
    return row >= 0 && row < entries.size() ? entries.at(row) : nullptr;
}

FileEntryPtr TransferScreenState::_presentFileAt(int row, const QString &what)
{
    const FileEntryPtr entry = _fileAt(row);
    if (!entry || entry->state != FileState::Done)
        return nullptr;
    // Asks the disk each time, since a finished file can be moved or deleted while its entry stays
    // in the list.
    if (!QFileInfo::exists(entry->path)) {
        // `what` brings its own place for the name: "open %1" with "x.pdf" gives "Could not open
        // x.pdf: the file is no longer there."
        _snacks.show(tr("Could not %1: the file is no longer there.").arg(what.arg(entry->name)));
        return nullptr;
    }
    return entry;
}

/*
 * Connects the transfer service to what the screen shows and what the conversation store keeps.
 * User actions go to the service; its events come back through one handler, which updates the file
 * list, the transcript and the store. Rows and store ids are remembered per file entry, per
 * waiting text and per changeable line, so later events can rewrite what earlier ones added. Those
 * maps hold row numbers and entry addresses, so they are cleared together with the models.
 * `restore` sets the peer, and without a peer or a store new lines and files are only shown.
 */
#include "features/transfer_screen/presentation/controller/transfer_controller.h"

#include "common/async.h"
#include "common/file_names.h"
#include "common/logging.h"
#include "features/transfer_screen/application/file_copy.h"
#include "features/transfer_screen/application/transfer_service.h"
#include "features/transfer_screen/presentation/controller/data_size.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QDir>

using namespace Qt::StringLiterals;

TransferController::TransferController(
    TransferService &service, PreferenceStore &preferences, PathProvider &paths, ConversationStore *conversations)
    : _service(service)
    , _preferences(preferences)
    , _paths(paths)
    , _conversations(conversations)
{
    _loadAutoSaveSetting();
}

void TransferController::setInputText(const QString &text)
{
    if (_inputText == text)
        return;
    _inputText = text;
    Q_EMIT inputTextChanged();
}

void TransferController::restore(const PeerKey &peer)
{
    _peer = peer;
    if (!_conversations)
        return;
    // Stored lines and files go straight into the models: `_addMessage` and `_addFile` would write
    // them to the store a second time.
    const StoredConversation stored = _conversations->load(peer);
    for (const StoredLine &line : stored.lines)
        _messageModel.append(line.text, line.isOwn, line.time);
    for (const StoredFile &file : stored.files) {
        _fileModel.append(file.entry);
        // With its id known, a restored file that is saved later updates its existing record.
        _storedFiles.insert(file.entry.get(), file.id);
    }
    Q_EMIT messagesChanged();
    Q_EMIT filesChanged();
}

void TransferController::clearConversation()
{
    _messageModel.clear();
    _fileModel.clear();
    // These maps point at rows and entries that are gone now. A waiting text that leaves after
    // this finds no ticket and changes no line.
    _storedFiles.clear();
    _storedLines.clear();
    _fileLines.clear();
    _pendingTexts.clear();
    if (_conversations && _peer)
        _conversations->clear(*_peer);
    Q_EMIT messagesChanged();
    Q_EMIT filesChanged();
}

void TransferController::init(PeerLinkPtr link)
{
    // The link is moved into the service below, so the pointer used to watch its end is taken
    // first.
    const PeerLink *peer = link.get();
    // Connections from an earlier link go first; otherwise a second call would have every event
    // handled twice.
    disconnect(_subscription);
    disconnect(_linkEnd);
    _service.connect(std::move(link));
    // Subscribing after the service has its link loses nothing, since the service emits events
    // from the event loop and not during the call.
    _subscription = connect(&_service, &TransferService::transferEvent, this, &TransferController::_handleEvent);
    _linkEnd = connect(peer, &PeerLink::completed, this, [this, peer](PeerLink::Completion how) {
        if (how != PeerLink::Completion::Normal)
            qCWarning(lcTransfer) << peer->toString() << "ended abnormally:" << how;
        // What arrived before the end is listed (and auto-saved) before the screen says the link has ended.
        _service.receivedAll().then(this, [this, how] {
            // Cancelling a moving file ends the link, so that end is reported as a cancellation
            // whatever the link itself says. The reason is set before the closed state, so it is
            // in place when `isClosedChanged` is emitted.
            _ending = _cancelledInFlight ? PeerLink::Completion::Cancelled : how;
            _setIsClosed(true);
        });
    });
    // The flag belongs to one link; left set, it would make the next link's end look cancelled.
    _cancelledInFlight = false;
    _setIsClosed(false);
    // Texts entered while no link was open go out now, before control returns to the caller.
    _sendUnsentTexts();
}

void TransferController::sendText()
{
    // Input of white space alone sends nothing and stays in the field.
    const QString text = _inputText.trimmed();
    if (text.isEmpty())
        return;
    setInputText(QString());
    if (_isClosed) {
        // The text is kept without the prefix, so the next link sends exactly what was typed; only
        // the transcript line carries the mark.
        _unsentTexts.append(text);
        _addMessage(notSentPrefix + text, true);
        return;
    }
    // A file that went onto the link before this text gets its line first, as on the wire.
    _service.publishPending();
    const std::optional<quint64> ticket = _service.sendText(text);
    // A ticket means the line may still be rewritten as not sent, so its store id has to be
    // remembered. A text that went out at once never changes.
    const int row = _addMessage(text, true, ticket.has_value());
    if (!ticket)
        return;
    _messageModel.setPending(row, true);
    // `_onTextLeft` uses this ticket to find the line again. The event arrives from the event
    // loop, so recording it after the call is early enough.
    _pendingTexts.insert(*ticket, row);
}

QFuture<void> TransferController::pickFiles()
{
    if (_isClosed)
        return Async::failed(u"the link has ended"_s);
    return _service.pickFiles();
}

QFuture<void> TransferController::sendFiles(const QStringList &paths)
{
    if (_isClosed)
        return Async::failed(u"the link has ended"_s);
    return _service.sendFiles(paths);
}

void TransferController::cancel(const FileEntryPtr &entry)
{
    // Only a moving file takes the link down with it. A waiting one just leaves the queue, and a
    // later end of the link keeps its own reason.
    if (entry->state == FileState::Moving)
        _cancelledInFlight = true;
    _service.cancel(entry);
}

QFuture<void> TransferController::download(FileEntryPtr entry)
{
    // The service has already updated the entry; this brings the row and the store up to date. A
    // failed copy skips the step and reaches the caller through the returned future.
    return _service.download(entry).then(this, [this, entry] { _entryChanged(entry); });
}

QFuture<void> TransferController::toggleAutoSave()
{
    const bool enabled = !_autoSaveEnabled;
    // The store is written first, so a refused write leaves the setting shown as it was.
    if (!_preferences.setBool(autoSaveKey, enabled))
        return Async::failed(u"the preference store refused %1"_s.arg(autoSaveKey));
    _setAutoSaveEnabled(enabled);
    return Async::ready();
}

void TransferController::dispose()
{
    // Unsubscribing before the close keeps events still on their way from reaching this
    // controller.
    disconnect(_subscription);
    // The link's end comes after this; by then the service may serve the next controller's link, whose end is not
    // this controller's business.
    disconnect(_linkEnd);
    _service.close();
}

void TransferController::_handleEvent(const TransferEvent &event)
{
    // The alternatives are tried in turn, and the last branch takes the one left over: `std::get`
    // throws if the event is not a `FileEvent`, so a new event type needs its own branch above it.
    if (const auto *text = std::get_if<TextEvent>(&event))
        _addMessage(text->text);
    else if (const auto *left = std::get_if<TextSentEvent>(&event))
        _onTextLeft(*left);
    else if (const auto *started = std::get_if<FileStartedEvent>(&event))
        _onFileStarted(started->entry);
    else if (const auto *progressed = std::get_if<FileProgressEvent>(&event))
        _onFileChanged(progressed->entry);
    else if (const auto *stopped = std::get_if<FileStoppedEvent>(&event))
        _onFileChanged(stopped->entry);
    else
        _onFileArrived(std::get<FileEvent>(event).entry);
}

void TransferController::_onTextLeft(const TextSentEvent &left)
{
    const auto found = _pendingTexts.constFind(left.ticket);
    // The ticket is unknown once the conversation was cleared; there is no line left to change.
    if (found == _pendingTexts.constEnd())
        return;
    // The row is copied out because erasing invalidates the iterator.
    const int row = *found;
    _pendingTexts.erase(found);
    _messageModel.setPending(row, false);
    if (left.isSent)
        return;
    // The line still holds the bare text here. It is read before the rewrite adds the prefix, so
    // the next link sends it without the mark.
    const QString text = _messageModel.lines().at(row);
    _unsentTexts.append(text);
    _rewriteMessage(row, notSentPrefix + text);
}

void TransferController::_onFileStarted(const FileEntryPtr &entry)
{
    // Listing the file first also records its store id, which later changes look up.
    _addFile(entry);
    _showFileLine(entry);
}

void TransferController::_onFileChanged(const FileEntryPtr &entry)
{
    _fileModel.entryChanged(entry);
    _showFileLine(entry);
    // Progress reports can be many, so a moving file is not written to the store; its other states
    // are.
    if (entry->state != FileState::Moving && _conversations)
        _conversations->updateFile(_storedFiles.value(entry.get()), *entry);
}

void TransferController::_onFileArrived(const FileEntryPtr &entry)
{
    // A file is announced by its start; one that was not is listed now.
    if (_fileModel.contains(entry))
        _onFileChanged(entry);
    else
        _onFileStarted(entry);
    // This event means the file is whole, so a received one can be copied now. Sent files are
    // already on this machine's disk.
    if (entry->isSent || !_autoSaveEnabled)
        return;
    QFuture<void> saved = _autoSave(entry);
    Async::logFailure(saved, lcTransfer, u"Auto-saving %1"_s.arg(entry->name));
    // Taking the future itself makes this step run after a failure too; `waitForFinished` then
    // rethrows the stored exception, which picks the signal to emit.
    saved.then(this, [this, entry](QFuture<void> done) {
        try {
            done.waitForFinished();
            Q_EMIT autoSaved(entry);
        } catch (const std::exception &error) {
            Q_EMIT autoSaveFailed(entry, QString::fromUtf8(error.what()));
        }
    });
}

void TransferController::_showFileLine(const FileEntryPtr &entry)
{
    const bool isFinal = entry->state != FileState::Waiting && entry->state != FileState::Moving;
    const auto found = _fileLines.constFind(entry.get());
    if (found != _fileLines.constEnd()) {
        // Progress is not kept: only the line a file ends with.
        if (!isFinal) {
            // This goes straight to the model: the store keeps the line it was given first, and
            // `messagesChanged` stays quiet during progress.
            _messageModel.replace(*found, fileLine(*entry));
            return;
        }
        // The rewrite reaches the store through the id recorded when the line was added as
        // changeable.
        _rewriteMessage(*found, fileLine(*entry));
        _messageModel.setUnderWay(*found, false);
        return;
    }
    // A file sent from here gets its line when it goes onto the link, which is its place in the stream; one that ended
    // while it waited never was there.
    if (entry->isSent && entry->state != FileState::Moving && entry->state != FileState::Done)
        return;
    // A sent file that is only waiting gets no line yet; its first event as moving brings it here.
    // A received file gets one at its first event. The line is marked under way unless the file
    // has already ended.
    const int row = _addMessage(fileLine(*entry), entry->isSent, true, !isFinal);
    _fileLines.insert(entry.get(), row);
}

// Builds a line such as "Receiving a.zip: 1.5 MB of 3.0 MB", with a mark for the direction in
// front. The three values are filled in by one `arg` call, so a file name that contains "%2" is
// not taken for a placeholder.
QString TransferController::fileLine(const FileEntry &entry)
{
    const QString mark = entry.isSent ? u"📤 "_s : u"📥 "_s;
    switch (entry.state) {
    case FileState::Waiting:
    case FileState::Moving:
        return mark
            + (entry.isSent ? tr("Sending %1: %2 of %3") : tr("Receiving %1: %2 of %3"))
                  .arg(entry.name, decimalDataSize(entry.bytesDone), decimalDataSize(entry.size));
    case FileState::Done:
        return mark + entry.name + (entry.isSent ? u" sent"_s : u" received"_s);
    case FileState::Cancelled:
        return mark + (entry.endedByPeer ? tr("%1 cancelled by the peer") : tr("%1 cancelled")).arg(entry.name);
    case FileState::Failed:
        return mark + (entry.isSent ? tr("%1 not sent") : tr("%1 not received")).arg(entry.name);
    }
    return QString();
}

int TransferController::_addMessage(const QString &line, bool isOwn, bool mayChange, bool isUnderWay)
{
    _messageModel.append(line, isOwn, {}, isUnderWay);
    // The new line is the last one, and its row stays the same until the transcript is cleared.
    const int row = _messageModel.rowCount() - 1;
    if (_conversations && _peer) {
        // The time is read back from the model, which chose it, so that the stored line and the
        // shown one agree.
        const qint64 id = _conversations->appendLine(*_peer, { line, isOwn, _messageModel.timeAt(row) });
        // Only lines that may be rewritten keep their id; `_rewriteMessage` relies on it, so pass
        // `mayChange` for a line that will go there.
        if (mayChange)
            _storedLines.insert(row, id);
    }
    Q_EMIT messagesChanged();
    return row;
}

void TransferController::_rewriteMessage(int row, const QString &line)
{
    _messageModel.replace(row, line);
    if (_conversations)
        _conversations->updateLine(_storedLines.value(row), line);
    Q_EMIT messagesChanged();
}

void TransferController::_addFile(const FileEntryPtr &entry)
{
    _fileModel.append(entry);
    // The store's id is kept under the entry's address, which stays unique while the file list
    // shares ownership of the entry.
    if (_conversations && _peer)
        _storedFiles.insert(entry.get(), _conversations->appendFile(*_peer, *entry));
    Q_EMIT filesChanged();
}

std::optional<QString> TransferController::autoSaveDirectory() const
{
    // Downloads are preferred, documents are the fallback, and with neither the result is empty
    // and auto-saving fails.
    if (std::optional<QString> downloads = _paths.downloadsDirectory())
        return downloads;
    return _paths.documentsDirectory();
}

QFuture<void> TransferController::_autoSave(FileEntryPtr entry)
{
    const std::optional<QString> directory = autoSaveDirectory();
    if (!directory)
        return Async::failed(u"no directory to save %1 in"_s.arg(entry->name));
    // A fresh account may have no downloads folder yet; it is made as any other of the user's folders would be.
    if (!QDir().mkpath(*directory))
        return Async::failed(u"cannot create %1"_s.arg(*directory));
    // A name from the peer may carry directory parts; only its last component may choose where a copy goes.
    const std::optional<QString> name = plainFileName(entry->name);
    // A name that yields no plain file name fails the save, and the received file stays where it
    // is.
    if (!name)
        return Async::failed(u"cannot save a file named %1"_s.arg(entry->name));
    return copyFileInBackground(entry->path, QDir(*directory).filePath(*name), ExistingTarget::Keep)
        .then(this, [this, entry](const QString &written) {
            // The entry takes the path the copy reports, not the one asked for, and changes only
            // after the copy succeeded. Until then it keeps pointing at the received file.
            entry->path = written;
            entry->isSaved = true;
            _entryChanged(entry);
        });
}

void TransferController::_loadAutoSaveSetting()
{
    const std::optional<QVariant> stored = _preferences.value(autoSaveKey);
    // Only a stored boolean counts. A string "true" would also convert to true, but it is treated
    // like a missing value and leaves auto-save off.
    _setAutoSaveEnabled(stored && stored->typeId() == QMetaType::Bool && stored->toBool());
}

void TransferController::_setIsClosed(bool closed)
{
    if (_isClosed == closed)
        return;
    _isClosed = closed;
    Q_EMIT isClosedChanged();
}

// Brings the row and the stored record in line with an entry that changed outside the event
// handler, as saving does.
void TransferController::_entryChanged(const FileEntryPtr &entry)
{
    entry->isMissing = false;
    _fileModel.entryChanged(entry);
    if (_conversations)
        _conversations->updateFile(_storedFiles.value(entry.get()), *entry);
}

void TransferController::_sendUnsentTexts()
{
    // The list is emptied before the loop, so a text added to it meanwhile waits for the next link
    // and does not disturb the iteration.
    for (const QString &text : std::exchange(_unsentTexts, {})) {
        _service.sendText(text);
        // Each text gets a new line at the end; the earlier line marked as not sent stays as a
        // record.
        _addMessage(text, true);
    }
}

void TransferController::_setAutoSaveEnabled(bool enabled)
{
    // The signal goes out only on a real change, so listeners are not woken when the loaded
    // setting equals the current one.
    if (_autoSaveEnabled == enabled)
        return;
    _autoSaveEnabled = enabled;
    Q_EMIT autoSaveEnabledChanged();
}

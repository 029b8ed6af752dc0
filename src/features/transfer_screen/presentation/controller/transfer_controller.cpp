#include "features/transfer_screen/presentation/controller/transfer_controller.h"

#include "common/async.h"
#include "common/file_names.h"
#include "common/logging.h"
#include "features/transfer_screen/application/file_copy.h"
#include "features/transfer_screen/application/transfer_service.h"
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
    const StoredConversation stored = _conversations->load(peer);
    for (const StoredLine &line : stored.lines)
        _messageModel.append(line.text, line.isOwn, line.time);
    for (const StoredFile &file : stored.files) {
        _fileModel.append(file.entry);
        _storedFiles.insert(file.entry.get(), file.id);
    }
    Q_EMIT messagesChanged();
    Q_EMIT filesChanged();
}

void TransferController::clearConversation()
{
    _messageModel.clear();
    _fileModel.clear();
    _storedFiles.clear();
    if (_conversations && _peer)
        _conversations->clear(*_peer);
    Q_EMIT messagesChanged();
    Q_EMIT filesChanged();
}

void TransferController::init(PeerLinkPtr link)
{
    const PeerLink *peer = link.get();
    disconnect(_subscription);
    disconnect(_linkEnd);
    _service.connect(std::move(link));
    _subscription = connect(&_service, &TransferService::transferEvent, this, &TransferController::_handleEvent);
    _linkEnd = connect(peer, &PeerLink::completed, this, [this, peer](PeerLink::Completion how) {
        if (how != PeerLink::Completion::Normal)
            qCWarning(lcTransfer) << peer->toString() << "ended abnormally:" << how;
        // What arrived before the end is listed (and auto-saved) before the screen says the link has ended.
        _service.receivedAll().then(this, [this, how] {
            _ending = how;
            _setIsClosed(true);
        });
    });
    _setIsClosed(false);
    _sendUnsentTexts();
}

void TransferController::sendText()
{
    const QString text = _inputText.trimmed();
    if (text.isEmpty())
        return;
    setInputText(QString());
    if (_isClosed) {
        _unsentTexts.append(text);
        _addMessage(notSentPrefix + text, true);
        return;
    }
    _service.sendText(text);
    _addMessage(text, true);
}

QFuture<void> TransferController::pickFiles()
{
    if (_isClosed)
        return Async::failed(u"the link has ended"_s);
    return _service.pickFiles();
}

QFuture<void> TransferController::download(FileEntryPtr entry)
{
    return _service.download(entry).then(this, [this, entry] { _entryChanged(entry); });
}

QFuture<void> TransferController::toggleAutoSave()
{
    const bool enabled = !_autoSaveEnabled;
    if (!_preferences.setBool(autoSaveKey, enabled))
        return Async::failed(u"the preference store refused %1"_s.arg(autoSaveKey));
    _setAutoSaveEnabled(enabled);
    return Async::ready();
}

void TransferController::dispose()
{
    disconnect(_subscription);
    // The link's end comes after this; by then the service may serve the next controller's link, whose end is not
    // this controller's business.
    disconnect(_linkEnd);
    _service.close();
}

void TransferController::_handleEvent(const TransferEvent &event)
{
    if (const auto *text = std::get_if<TextEvent>(&event)) {
        _addMessage(text->text);
        return;
    }
    const FileEntryPtr &entry = std::get<FileEvent>(event).entry;
    _addFile(entry);
    if (entry->isSent) {
        _addMessage(u"📤 "_s + entry->name + u" sent"_s, true);
        return;
    }
    _addMessage(u"📥 "_s + entry->name + u" received"_s);
    if (!_autoSaveEnabled)
        return;
    QFuture<void> saved = _autoSave(entry);
    Async::logFailure(saved, lcTransfer, u"Auto-saving %1"_s.arg(entry->name));
    saved.then(this, [this, entry](QFuture<void> done) {
        try {
            done.waitForFinished();
            Q_EMIT autoSaved(entry);
        } catch (const std::exception &error) {
            Q_EMIT autoSaveFailed(entry, QString::fromUtf8(error.what()));
        }
    });
}

void TransferController::_addMessage(const QString &line, bool isOwn)
{
    _messageModel.append(line, isOwn);
    if (_conversations && _peer)
        _conversations->appendLine(*_peer, { line, isOwn, _messageModel.timeAt(_messageModel.rowCount() - 1) });
    Q_EMIT messagesChanged();
}

void TransferController::_addFile(const FileEntryPtr &entry)
{
    _fileModel.append(entry);
    if (_conversations && _peer)
        _storedFiles.insert(entry.get(), _conversations->appendFile(*_peer, *entry));
    Q_EMIT filesChanged();
}

std::optional<QString> TransferController::autoSaveDirectory() const
{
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
    if (!name)
        return Async::failed(u"cannot save a file named %1"_s.arg(entry->name));
    return copyFileInBackground(entry->path, QDir(*directory).filePath(*name), ExistingTarget::Keep)
        .then(this, [this, entry](const QString &written) {
            entry->path = written;
            entry->isSaved = true;
            _entryChanged(entry);
        });
}

void TransferController::_loadAutoSaveSetting()
{
    const std::optional<QVariant> stored = _preferences.value(autoSaveKey);
    _setAutoSaveEnabled(stored && stored->typeId() == QMetaType::Bool && stored->toBool());
}

void TransferController::_setIsClosed(bool closed)
{
    if (_isClosed == closed)
        return;
    _isClosed = closed;
    Q_EMIT isClosedChanged();
}

void TransferController::_entryChanged(const FileEntryPtr &entry)
{
    entry->isMissing = false;
    _fileModel.entryChanged(entry);
    if (_conversations)
        _conversations->updateFile(_storedFiles.value(entry.get()), *entry);
}

void TransferController::_sendUnsentTexts()
{
    for (const QString &text : std::exchange(_unsentTexts, {})) {
        _service.sendText(text);
        _addMessage(text, true);
    }
}

void TransferController::_setAutoSaveEnabled(bool enabled)
{
    if (_autoSaveEnabled == enabled)
        return;
    _autoSaveEnabled = enabled;
    Q_EMIT autoSaveEnabledChanged();
}

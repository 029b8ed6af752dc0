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

TransferController::TransferController(TransferService &service, PreferenceStore &preferences, PathProvider &paths)
    : _service(service)
    , _preferences(preferences)
    , _paths(paths)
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

void TransferController::init(PeerLinkPtr link)
{
    const PeerLink *peer = link.get();
    _service.connect(std::move(link));
    _subscription = connect(&_service, &TransferService::transferEvent, this, &TransferController::_handleEvent);
    connect(peer, &PeerLink::completed, this, [this, peer](PeerLink::Completion how) {
        // A broken link closes the screen like a normal end: kept open on a dead link, it only turned new links away.
        if (how != PeerLink::Completion::Normal)
            qCWarning(lcTransfer) << peer->toString() << "ended abnormally:" << how;
        // The screen leaves as soon as it is closed: what arrived before the end is listed (and auto-saved) first.
        _service.receivedAll().then(this, [this] { _setIsClosed(true); });
    });
}

void TransferController::sendText()
{
    const QString text = _inputText.trimmed();
    if (text.isEmpty())
        return;
    _service.sendText(text);
    _addMessage(text, true);
    setInputText(QString());
}

QFuture<void> TransferController::pickFiles()
{
    return _service.pickFiles();
}

QFuture<void> TransferController::download(FileEntryPtr entry)
{
    return _service.download(entry).then(this, [this, entry] { _fileModel.entryChanged(entry); });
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
    if (_autoSaveEnabled)
        Async::logFailure(_autoSave(entry), lcTransfer, u"Auto-saving %1"_s.arg(entry->name));
}

void TransferController::_addMessage(const QString &line, bool isOwn)
{
    _messageModel.append(line, isOwn);
    Q_EMIT messagesChanged();
}

void TransferController::_addFile(const FileEntryPtr &entry)
{
    _fileModel.append(entry);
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
    // A name from the peer may carry directory parts; only its last component may choose where a copy goes.
    const std::optional<QString> name = plainFileName(entry->name);
    if (!name)
        return Async::failed(u"cannot save a file named %1"_s.arg(entry->name));
    return copyFileInBackground(entry->path, QDir(*directory).filePath(*name), ExistingTarget::Keep)
        .then(this, [this, entry](const QString &written) {
            entry->path = written;
            entry->isSaved = true;
            _fileModel.entryChanged(entry);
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

void TransferController::_setAutoSaveEnabled(bool enabled)
{
    if (_autoSaveEnabled == enabled)
        return;
    _autoSaveEnabled = enabled;
    Q_EMIT autoSaveEnabledChanged();
}

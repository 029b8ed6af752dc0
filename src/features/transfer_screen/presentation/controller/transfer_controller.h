#pragma once

#include "features/transfer_screen/application/transfer_event.h"
#include "features/transfer_screen/presentation/controller/file_list_model.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

class PathProvider;
class PreferenceStore;
class TransferService;

// The state of one stay on the transfer screen: the transcript, the files sent and received, the text being typed,
// whether the link has ended, and the auto-save setting. Turns the service's events into transcript lines and file
// entries, copies received files to the downloads directory when auto-save is on, and forwards the user's actions.
// Called in this order: init once, then the user's actions, then dispose once.
class TransferController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool isClosed READ isClosed NOTIFY isClosedChanged)
    Q_PROPERTY(bool autoSaveEnabled READ autoSaveEnabled NOTIFY autoSaveEnabledChanged)
    Q_PROPERTY(TranscriptModel *messageModel READ messageModel CONSTANT)
    Q_PROPERTY(FileListModel *fileModel READ fileModel CONSTANT)
public:
    // The preference key of the auto-save flag.
    static inline const QString autoSaveKey = QStringLiteral("auto_save_files");

    TransferController(TransferService &service, PreferenceStore &preferences, PathProvider &paths);

    // The transcript, oldest line first; `messagesChanged` follows every added line.
    QStringList messages() const { return _messageModel.lines(); }
    // Every file sent or received, oldest first; `filesChanged` follows every added entry.
    QList<FileEntryPtr> files() const { return _fileModel.entries(); }
    QString inputText() const { return _inputText; }
    void setInputText(const QString &text);
    bool isClosed() const { return _isClosed; }
    bool autoSaveEnabled() const { return _autoSaveEnabled; }
    // Where auto-save copies received files: the downloads directory, else the documents directory.
    std::optional<QString> autoSaveDirectory() const;
    TranscriptModel *messageModel() { return &_messageModel; }
    FileListModel *fileModel() { return &_fileModel; }

    // Connects the service to `link` and listens to its events; `isClosed` turns true when `link` ends normally, once
    // everything that arrived on it has been handled.
    void init(PeerLinkPtr link);
    // Sends the trimmed `inputText` and records it; blank input sends nothing and keeps the field as it is.
    Q_INVOKABLE void sendText();
    // Lets the user pick files and sends them; completes when all are sent or the picker was dismissed.
    QFuture<void> pickFiles();
    // Saves a copy of the entry's file where the user picks; its row is refreshed afterwards.
    QFuture<void> download(FileEntryPtr entry);
    // Flips auto-save; the flag changes only once the store has accepted the new value.
    QFuture<void> toggleAutoSave();
    // Stops handling events and closes the link.
    void dispose();

Q_SIGNALS:
    void messagesChanged();
    void filesChanged();
    void inputTextChanged();
    void isClosedChanged();
    void autoSaveEnabledChanged();

private:
    void _handleEvent(const TransferEvent &event);
    void _addMessage(const QString &line, bool isOwn = false);
    void _addFile(const FileEntryPtr &entry);
    QFuture<void> _autoSave(FileEntryPtr entry);
    void _loadAutoSaveSetting();
    void _setIsClosed(bool closed);
    void _setAutoSaveEnabled(bool enabled);

    TransferService &_service;
    PreferenceStore &_preferences;
    PathProvider &_paths;
    QMetaObject::Connection _subscription;
    TranscriptModel _messageModel;
    FileListModel _fileModel;
    QString _inputText;
    bool _isClosed = false;
    bool _autoSaveEnabled = false;
};

#pragma once

#include "features/transfer_screen/application/conversation_store.h"
#include "features/transfer_screen/application/transfer_event.h"
#include "features/transfer_screen/presentation/controller/file_list_model.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "link/peer_link.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QStringList>

class PathProvider;
class PreferenceStore;
class TransferService;

// The state of one stay on the transfer screen: the transcript, the files sent and received, the text being typed,
// whether the link has ended and how, and the auto-save setting. Turns the service's events into transcript lines and
// file entries, copies received files to the downloads directory when auto-save is on, and forwards the user's
// actions. Called in this order: init, then the user's actions and further inits (a new link to the same peer
// continues the same conversation), then dispose once.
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
    // Starts the transcript line of a text typed after the link ended; the text follows.
    static inline const QString notSentPrefix = QStringLiteral("⚠ Not sent: ");
    // The chat line that stands for a file where it now is: moving, done or stopped.
    static QString fileLine(const FileEntry &entry);

    // `conversations` keeps what is shown for the next visit; without it the conversation lasts as long as this
    // controller.
    TransferController(TransferService &service, PreferenceStore &preferences, PathProvider &paths,
        ConversationStore *conversations = nullptr);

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

    // How the link ended; meaningful only while `isClosed`.
    PeerLink::Completion ending() const { return _ending; }

    // Shows the peer's kept conversation and adds everything from now on to it. Called before the first init.
    void restore(const PeerKey &peer);
    // Empties the transcript and the file list, on the screen and in the store.
    void clearConversation();
    // Connects the service to `link` and listens to its events; `isClosed` turns true when `link` ends, however it
    // ends, once everything that arrived on it has been handled. A later call binds a new link: `isClosed` turns
    // false and the texts that could not go out on the ended link are sent on the new one.
    void init(PeerLinkPtr link);
    // Sends the trimmed `inputText` and records it; blank input sends nothing and keeps the field as it is. A text that
    // waits behind a file is shown pending until it has gone out. Once the link has ended the text is recorded as not
    // sent and kept for the next link; so is a pending text that the link's end kept from going out.
    Q_INVOKABLE void sendText();
    // Lets the user pick files and sends them; completes when all are sent or the picker was dismissed. Fails at once
    // while the link has ended.
    QFuture<void> pickFiles();
    // Sends the files in order, as if picked.
    QFuture<void> sendFiles(const QStringList &paths);
    // Cancels a waiting file, or the file in flight either way, which ends the link (the screen then says so).
    void cancel(const FileEntryPtr &entry);
    // Saves a copy of the entry's file where the user picks; its row is refreshed afterwards. A dismissed dialog leaves
    // the entry as it was.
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
    // Auto-save put a copy of the entry's file at its `path`.
    void autoSaved(const FileEntryPtr &entry);
    // Auto-save could not copy the entry's file, for `reason`.
    void autoSaveFailed(const FileEntryPtr &entry, const QString &reason);

private:
    void _handleEvent(const TransferEvent &event);
    void _onTextLeft(const TextSentEvent &left);
    void _onFileStarted(const FileEntryPtr &entry);
    void _onFileChanged(const FileEntryPtr &entry);
    void _onFileArrived(const FileEntryPtr &entry);
    // Adds or rewrites the chat line of a file that is on the link or has ended; a file still waiting has none.
    void _showFileLine(const FileEntryPtr &entry);
    // Returns the new line's row. A line that `mayChange` keeps its stored row for rewrites.
    int _addMessage(const QString &line, bool isOwn = false, bool mayChange = false, bool isUnderWay = false);
    // Rewrites a line for good, in the store too.
    void _rewriteMessage(int row, const QString &line);
    void _addFile(const FileEntryPtr &entry);
    QFuture<void> _autoSave(FileEntryPtr entry);
    void _loadAutoSaveSetting();
    void _setIsClosed(bool closed);
    void _sendUnsentTexts();
    // Refreshes the entry's row and its kept copy after its path or saved state changed.
    void _entryChanged(const FileEntryPtr &entry);
    void _setAutoSaveEnabled(bool enabled);

    TransferService &_service;
    PreferenceStore &_preferences;
    PathProvider &_paths;
    ConversationStore *_conversations;
    std::optional<PeerKey> _peer;
    // The store's row of each listed entry that it keeps.
    QHash<const FileEntry *, qint64> _storedFiles;
    // The store's row of each transcript line that may still change (by its row here).
    QHash<int, qint64> _storedLines;
    // The transcript row of each file that has a chat line, and of each own text still waiting (by its ticket).
    QHash<const FileEntry *, int> _fileLines;
    QHash<quint64, int> _pendingTexts;
    // This side cancelled the file in flight: that is why the link ends.
    bool _cancelledInFlight = false;
    QMetaObject::Connection _subscription;
    QMetaObject::Connection _linkEnd;
    TranscriptModel _messageModel;
    FileListModel _fileModel;
    QString _inputText;
    bool _isClosed = false;
    PeerLink::Completion _ending = PeerLink::Completion::Normal;
    // Texts the user sent while the link had ended, oldest first; they go out on the next link.
    QStringList _unsentTexts;
    bool _autoSaveEnabled = false;
};

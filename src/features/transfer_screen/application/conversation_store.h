#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Who a conversation is with: the same peer is the same name on the same host.
struct PeerKey {
    QString name;
    QString hostName;

    friend bool operator==(const PeerKey &, const PeerKey &) = default;
};

// One file row of a kept conversation, with the database's id of the row for later updates.
struct StoredFile {
    qint64 id = 0;
    FileEntryPtr entry;
};

// One transcript line of a kept conversation: who wrote it and when (invalid for lines kept before times were).
struct StoredLine {
    QString text;
    bool isOwn = false;
    QDateTime time;

    friend bool operator==(const StoredLine &, const StoredLine &) = default;
};

// A peer's kept conversation: its transcript lines and its file rows, oldest first.
struct StoredConversation {
    QList<StoredLine> lines;
    QList<StoredFile> files;
};

// Keeps each peer's transcript and file list in a SQLite file, so that a conversation comes back on the next link to
// that peer and after a restart. The schema carries its version in PRAGMA user_version; an older file is brought up
// to date step by step when opened. Every write is one statement or one short transaction on the UI thread: a line
// or a file row is a few hundred bytes, well under a frame's worth of work. A database that cannot be opened leaves
// the store empty and its writes ignored, with a warning: the conversation then lasts as long as its screen.
class ConversationStore {
public:
    static constexpr int schemaVersion = 4;

    // `databasePath` empty: nothing is kept.
    explicit ConversationStore(const QString &databasePath);
    ~ConversationStore();
    ConversationStore(const ConversationStore &) = delete;
    ConversationStore &operator=(const ConversationStore &) = delete;

    bool isOpen() const { return _open; }
    // The peer's kept conversation; a finished file row whose file is gone comes back with `isMissing` set.
    StoredConversation load(const PeerKey &peer);
    // Returns the new line's id, 0 when nothing was kept.
    qint64 appendLine(const PeerKey &peer, const StoredLine &line);
    // Rewrites the text of line `id`: a file's line once the file has ended, a queued text that could not go out.
    void updateLine(qint64 id, const QString &text);
    // Returns the new row's id, 0 when nothing was kept.
    qint64 appendFile(const PeerKey &peer, const FileEntry &entry);
    // Stores the entry's current name, path, saved state, size and state in row `id`. Its state is kept as its number
    // (FileState's order is part of the file format); a file kept Waiting or Moving comes back Failed.
    void updateFile(qint64 id, const FileEntry &entry);
    // Forgets the peer's lines and files.
    void clear(const PeerKey &peer);

private:
    bool _migrate();
    qint64 _conversationId(const PeerKey &peer, bool create);

    QString _connectionName;
    bool _open = false;
};

#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// Where one file stands. Waiting: picked here, queued behind other frames. Moving: its bytes are on the link. Done:
// sent or received whole. Cancelled: stopped by this side or by the peer; nothing partial is kept. Failed: the link
// ended under it or the file could not be read or written. Kept conversations store a state as its number: add new
// states at the end.
enum class FileState { Waiting, Moving, Done, Cancelled, Failed };

// One file sent or received with a peer, over this link or an earlier one. Shared by the transfer service's events,
// the controller's list and the files tab, and changed in place as it moves, ends and is saved.
struct FileEntry {
    QString name; // without any directory part, as announced on the link; shown, and suggested when saving
    QString path; // where the bytes are now: the temporary copy, the sent local file, or the saved copy
    bool isSent = false;
    bool isSaved = false;
    bool isMissing = false; // a kept entry whose file was gone when its conversation was opened again
    qint64 size = 0; // the body's length as announced
    qint64 bytesDone = 0; // body bytes handed to the link, or written to disk, so far
    double bytesPerSecond = 0; // the recent rate while Moving; 0 before it is known
    FileState state = FileState::Done;
    bool endedByPeer = false; // Cancelled: the peer cancelled it, not this side
    QDateTime time {}; // when the row appeared: picked here, or its header arrived
};

using FileEntryPtr = std::shared_ptr<FileEntry>;

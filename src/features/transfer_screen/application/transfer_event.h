#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"

#include <QMetaType>
#include <QString>

#include <variant>

// A text that arrived on the link.
struct TextEvent {
    QString text;
};

// A text of ours that waited behind a file has gone out, or will not (`isSent` false: the link ended first); `ticket`
// is what `sendText` returned for it.
struct TextSentEvent {
    quint64 ticket = 0;
    bool isSent = true;
};

// A file's row begins: picked here (Waiting), or its header arrived (Moving). The same entry follows in the file's
// later events.
struct FileStartedEvent {
    FileEntryPtr entry;
};

// The entry moved on: its bytes done and rate changed, or it left the queue for the link. At most about ten a second
// for each file.
struct FileProgressEvent {
    FileEntryPtr entry;
};

// A file that this side finished sending or that arrived whole; the entry is shared with whoever lists it.
struct FileEvent {
    FileEntryPtr entry;
};

// A file ended without arriving: cancelled on either side or cut off with its link. Nothing partial is kept.
struct FileStoppedEvent {
    FileEntryPtr entry;
};

// What the transfer service reports to its listener, in the order it happened.
using TransferEvent
    = std::variant<TextEvent, TextSentEvent, FileStartedEvent, FileProgressEvent, FileEvent, FileStoppedEvent>;

Q_DECLARE_METATYPE(TransferEvent)

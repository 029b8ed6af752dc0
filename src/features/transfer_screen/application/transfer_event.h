#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"

#include <QMetaType>
#include <QString>

#include <variant>

// A text that arrived on the link.
struct TextEvent {
    QString text;
};

// A file that this side finished sending or that arrived; the entry is shared with whoever lists it.
struct FileEvent {
    FileEntryPtr entry;
};

// What the transfer service reports to its listener, in the order it happened.
using TransferEvent = std::variant<TextEvent, FileEvent>;

Q_DECLARE_METATYPE(TransferEvent)

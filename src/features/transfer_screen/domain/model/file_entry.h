#pragma once

#include <QString>

#include <memory>

// One file sent or received with a peer, over this link or an earlier one. Shared by the transfer service's event, the
// controller's list and the files tab, and changed in place when the file is saved.
struct FileEntry {
    QString name; // without any directory part; shown, and suggested when saving
    QString path; // where the bytes are now: the temporary copy, the sent local file, or the saved copy
    bool isSent = false;
    bool isSaved = false;
    bool isMissing = false; // a kept entry whose file was gone when its conversation was opened again
};

using FileEntryPtr = std::shared_ptr<FileEntry>;

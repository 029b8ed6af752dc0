#pragma once

#include <QFuture>
#include <QString>

// What a copy does when its target name is already taken.
enum class ExistingTarget {
    Replace, // the user chose this very path in a save dialog
    Keep, // the copy goes to "name (1).ext", "name (2).ext", ... instead
};

// Copies `source` to `target` in blocks on a pool thread, so neither the UI thread nor memory is held up by the
// file's size. The bytes go to a temporary name in the target directory, are flushed to storage, and only then get
// the target name, so a failed copy leaves no partial target behind. Completes on the calling thread, through a mailbox
// (see common/threads.h), with the path written (which differs from `target` only with Keep), or fails with a
// TavrinError.
QFuture<QString> copyFileInBackground(const QString &source, const QString &target, ExistingTarget existing);

#pragma once

#include "features/transfer_screen/application/part_file.h"

#include <QFuture>
#include <QString>

// Copies `source` to `target` in blocks on a pool thread, so neither the UI thread nor memory is held up by the
// file's size. The bytes go to a part file beside the target, are synced to storage, and only then get the target
// name (a PartFile), so a failed copy leaves no partial target behind. Completes on the calling thread, through a
// mailbox (see common/threads.h), with the path written (which differs from `target` only with Keep), or fails with a
// TavrinError.
QFuture<QString> copyFileInBackground(const QString &source, const QString &target, ExistingTarget existing);

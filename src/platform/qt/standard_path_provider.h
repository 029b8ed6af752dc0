#pragma once

#include "platform/path_provider.h"

#include <QDir>

// Directories from QStandardPaths. Received files go to a private directory of this user inside the system's
// temporary directory, never straight into a shared /tmp. Safe to call from any thread.
class StandardPathProvider final : public PathProvider {
public:
    explicit StandardPathProvider(QString systemTemporaryDirectory = QDir::tempPath());

    // "<system temp>/tavrin-<uid>", created with mode 0700 on first use. Nothing when that name is taken by a
    // symlink, by something that is not a directory, by another user's directory or by one others can enter: in a
    // shared /tmp anyone can create that name first and wait for our files.
    std::optional<QString> temporaryDirectory() const override;
    std::optional<QString> downloadsDirectory() const override;
    std::optional<QString> documentsDirectory() const override;

private:
    QString _systemTemporaryDirectory;
};

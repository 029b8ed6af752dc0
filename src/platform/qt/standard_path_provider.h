#pragma once

#include "platform/path_provider.h"

#include <QDir>
#include <QMutex>

#include <memory>

class RunDirectory;

// Directories from QStandardPaths. Received files go to a directory of this run inside a private directory of this
// user in the system's temporary directory, never straight into a shared /tmp. Safe to call from any thread.
class StandardPathProvider final : public PathProvider {
public:
    explicit StandardPathProvider(QString systemTemporaryDirectory = QDir::tempPath());
    ~StandardPathProvider() override;

    // This run's directory inside the private directory (PrivateDirectory::obtain), made on the first call after
    // clearing what ended runs left there, and kept until this provider goes. Nothing when no private directory can
    // be had.
    std::optional<QString> temporaryDirectory() const override;
    std::optional<QString> downloadsDirectory() const override;
    std::optional<QString> documentsDirectory() const override;
    std::optional<QString> appDataDirectory() const override;

private:
    QString _systemTemporaryDirectory;
    mutable QMutex _runMutex;
    mutable std::unique_ptr<RunDirectory> _run;
};

/*
 * Looks up standard directories through QStandardPaths and makes one temporary directory on
 * demand. That one is built in order: obtain the user's private directory, clear ended runs in it,
 * then create and lock a new one. `_run` keeps it for later calls.
 */
#include "platform/qt/standard_path_provider.h"

#include "platform/qt/private_directory.h"
#include "platform/qt/run_directory.h"

#include <QStandardPaths>

namespace {

std::optional<QString> writableLocation(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // QStandardPaths returns an empty string for a location it cannot determine.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

StandardPathProvider::StandardPathProvider(QString systemTemporaryDirectory)
    : _systemTemporaryDirectory(std::move(systemTemporaryDirectory))
{ }

// Defined here because unique_ptr needs the complete RunDirectory to delete it.
StandardPathProvider::~StandardPathProvider() = default;

std::optional<QString> StandardPathProvider::temporaryDirectory() const
{
    // Held throughout, so two threads cannot each make a run directory.
    const QMutexLocker locker(&_runMutex);
    // Made again should something (a cleaner of old files in /tmp) have removed it.
    if (_run && PrivateDirectory::isOurs(_run->path()))
        return _run->path();
    const std::optional<QString> privateDirectory = PrivateDirectory::obtain(_systemTemporaryDirectory);
    if (!privateDirectory)
        return std::nullopt;
    RunDirectory::clearEndedRuns(*privateDirectory);
    // A failure leaves `_run` null, so the next call tries again.
    _run = RunDirectory::create(*privateDirectory);
    return _run ? std::optional(_run->path()) : std::nullopt;
}

std::optional<QString> StandardPathProvider::downloadsDirectory() const
{
    return writableLocation(QStandardPaths::DownloadLocation);
}

std::optional<QString> StandardPathProvider::documentsDirectory() const
{
    return writableLocation(QStandardPaths::DocumentsLocation);
}

std::optional<QString> StandardPathProvider::appDataDirectory() const
{
    return writableLocation(QStandardPaths::AppDataLocation);
}

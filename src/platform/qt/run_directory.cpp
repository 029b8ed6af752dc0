#include "platform/qt/run_directory.h"

#include "common/logging.h"
#include "platform/qt/private_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView runPrefix = "run-"_L1;
// Another instance may clear a directory made moments ago before its lock is taken; then another is made.
constexpr int creationAttempts = 3;

std::unique_ptr<QLockFile> lockOf(const QString &runPath)
{
    auto lock = std::make_unique<QLockFile>(runPath + ".lock"_L1);
    // A lock held for a whole run is stale only when its process has gone, however old it is.
    lock->setStaleLockTime(0);
    return lock;
}

// Works through one descriptor of the directory, so no symlink is followed and nothing outside it is reached. Our
// runs only put files there: a directory inside was not made by us and stays. False, with nothing removed, when the
// directory is not a private one of this user.
bool removeFilesIn(const QString &runPath)
{
    const int descriptor
        = ::open(QFile::encodeName(runPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info { };
    DIR *entries
        = ::fstat(descriptor, &info) == 0 && PrivateDirectory::isOurs(info) ? ::fdopendir(descriptor) : nullptr;
    if (!entries) {
        ::close(descriptor);
        return false;
    }
    while (const dirent *entry = ::readdir(entries)) {
        struct stat entryInfo { };
        if (::fstatat(descriptor, entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(entryInfo.st_mode))
            ::unlinkat(descriptor, entry->d_name, 0);
    }
    ::closedir(entries); // closes the descriptor too
    return true;
}

} // namespace

RunDirectory::RunDirectory(QString path, std::unique_ptr<QLockFile> lock)
    : _path(std::move(path))
    , _lock(std::move(lock))
{ }

void RunDirectory::clearEndedRuns(const QString &privateDirectory)
{
    const QDir directory(privateDirectory);
    const QStringList runs = directory.entryList(
        { runPrefix + u'*' }, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &run : runs) {
        const QString path = directory.filePath(run);
        if (!PrivateDirectory::isOurs(path))
            continue;
        const std::unique_ptr<QLockFile> lock = lockOf(path);
        // Held by its run, which is alive, or by another instance clearing it right now.
        if (!lock->tryLock())
            continue;
        // rmdir fails, harmlessly, when something stayed. The lock goes last, so nobody takes the directory half
        // cleared.
        if (removeFilesIn(path))
            directory.rmdir(run);
    }
}

std::unique_ptr<RunDirectory> RunDirectory::create(const QString &privateDirectory)
{
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        const std::optional<QString> path = PrivateDirectory::makeFresh(privateDirectory + u'/' + runPrefix);
        if (!path)
            return nullptr;
        std::unique_ptr<QLockFile> lock = lockOf(*path);
        if (lock->tryLock() && QFileInfo(*path).isDir())
            return std::unique_ptr<RunDirectory>(new RunDirectory(*path, std::move(lock)));
    }
    qCWarning(lcPaths) << "no run directory of our own in" << privateDirectory;
    return nullptr;
}

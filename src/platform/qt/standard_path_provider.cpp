#include "platform/qt/standard_path_provider.h"

#include "common/logging.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> writableLocation(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

StandardPathProvider::StandardPathProvider(QString systemTemporaryDirectory)
    : _systemTemporaryDirectory(std::move(systemTemporaryDirectory))
{ }

std::optional<QString> StandardPathProvider::temporaryDirectory() const
{
    const uid_t user = ::geteuid();
    const QString path = _systemTemporaryDirectory + "/tavrin-"_L1 + QString::number(user);
    const QByteArray nativePath = QFile::encodeName(path);
    if (::mkdir(nativePath.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPaths) << "cannot create" << path << std::strerror(errno);
        return std::nullopt;
    }
    // lstat, so a symlink planted under our name is seen as a symlink and not followed. In a sticky /tmp nobody else
    // can swap the directory once it is ours.
    struct stat info { };
    if (::lstat(nativePath.constData(), &info) != 0) {
        qCWarning(lcPaths) << "cannot inspect" << path << std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(lcPaths) << "refusing" << path << "- not a private directory of this user";
        return std::nullopt;
    }
    return path;
}

std::optional<QString> StandardPathProvider::downloadsDirectory() const
{
    return writableLocation(QStandardPaths::DownloadLocation);
}

std::optional<QString> StandardPathProvider::documentsDirectory() const
{
    return writableLocation(QStandardPaths::DocumentsLocation);
}

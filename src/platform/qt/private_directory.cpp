#include "platform/qt/private_directory.h"

#include "common/console.h"
#include "common/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The fallback an earlier run made beside `predictable`, so this run keeps to it and finds what that run left there,
// rather than starting one more directory.
std::optional<QString> earlierFallback(const QString &predictable)
{
    const QFileInfo name(predictable);
    const QDir parent = name.dir();
    const QStringList candidates = parent.entryList({ name.fileName() + "-*"_L1 },
        QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &candidate : candidates) {
        const QString path = parent.filePath(candidate);
        if (PrivateDirectory::isOurs(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> PrivateDirectory::makeFresh(const QString &prefix)
{
    QByteArray pattern = QFile::encodeName(prefix + "XXXXXX"_L1);
    if (!::mkdtemp(pattern.data())) {
        qCWarning(lcPaths) << "cannot create a directory" << prefix + "XXXXXX"_L1 << std::strerror(errno);
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

bool PrivateDirectory::isOurs(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool PrivateDirectory::isOurs(const QString &path)
{
    // lstat, so a symlink planted under our name is seen as a symlink and not followed. In a sticky /tmp nobody else
    // can swap the directory once it is ours.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && isOurs(info);
}

std::optional<QString> PrivateDirectory::obtain(const QString &systemTemporaryDirectory)
{
    const QString predictable = systemTemporaryDirectory + "/tavrin-"_L1 + QString::number(::geteuid());
    if (::mkdir(QFile::encodeName(predictable).constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPaths) << "cannot create" << predictable << std::strerror(errno);
        return std::nullopt;
    }
    if (isOurs(predictable))
        return predictable;
    std::optional<QString> fallback = earlierFallback(predictable);
    if (!fallback)
        fallback = makeFresh(predictable + u'-');
    if (fallback) {
        Console::writeLine("Received files go to "_L1 + *fallback + ": "_L1 + predictable
            + " is not a private directory of this user"_L1);
    }
    return fallback;
}

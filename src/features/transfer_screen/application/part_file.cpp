#include "features/transfer_screen/application/part_file.h"

#include "common/file_names.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Part files of one name written at the same time differ in this; a clash only costs another try.
QString randomToken()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    for (int i = 0; i < 8; ++i)
        token.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]));
    return token;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The path through which linkat names the file open as `fd`, even when it has no name.
QByteArray linkPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Gives the open file `fd` the name `to` unless `to` exists in any form (a link too, dangling or not); errno is EEXIST
// then.
bool linkNoReplace(int fd, const QString &to)
{
    return ::linkat(AT_FDCWD, linkPath(fd).constData(), AT_FDCWD, encoded(to).constData(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives `from` the name `to` unless `to` exists in any form (a link too, dangling or not); errno is EEXIST then.
bool renameNoReplace(const QString &from, const QString &to)
{
#ifdef __linux__
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Anything but a file system or kernel without the flag is an answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link never replaces its target name either (nor follows a link there); the part name then goes.
    if (::link(encoded(from).constData(), encoded(to).constData()) != 0)
        return false;
    ::unlink(encoded(from).constData());
    return true;
}

// A file without a name in `directory` that linkat can name, or -1 where the file system, the kernel or a missing
// /proc rule that out (or it cannot be made at all: the named path then says why).
int openUnnamed(const QString &directory)
{
    const int fd = ::open(encoded(directory).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && ::access(linkPath(fd).constData(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Calls `make` on fresh hidden part names of `name` in `directory` until one that was free is made; `make` fails with
// EEXIST on a taken one, which only costs another try. The path made, or nothing with errno telling why.
std::optional<QString> makeHidden(const QString &directory, const QString &name, auto make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(directory).filePath(partFileName(name, randomToken()));
        if (make(path))
            return path;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<PartFile> PartFile::create(const QString &directory, const QString &name, PartNaming naming)
{
    if (directory.isEmpty()) {
        errno = ENOENT;
        return nullptr;
    }
    int fd = naming == PartNaming::UnnamedIfSupported ? openUnnamed(directory) : -1;
    std::optional<QString> partPath;
    if (fd < 0) {
        // O_EXCL fails on any existing entry, a link included, so nothing planted under the name is written through.
        partPath = makeHidden(directory, name, [&fd](const QString &path) {
            fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            return fd >= 0;
        });
        if (!partPath)
            return nullptr;
    }
    std::unique_ptr<PartFile> file(new PartFile(directory, name, partPath.value_or(QString())));
    if (!file->_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

PartFile::PartFile(const QString &directory, const QString &name, const QString &partPath)
    : _directory(directory)
    , _name(name)
    , _partPath(partPath)
{ }

PartFile::~PartFile()
{
    if (_placed)
        return;
    _file.close();
    if (!_partPath.isEmpty())
        ::unlink(encoded(_partPath).constData());
}

bool PartFile::write(QByteArrayView bytes)
{
    // Measured: handing the kernel 1 MiB at once cost the receiver several times the CPU of 64 KiB slices, almost all
    // of it copying into the page cache.
    constexpr qsizetype sliceSize = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += sliceSize) {
        const QByteArrayView slice = bytes.sliced(at, std::min(sliceSize, bytes.size() - at));
        if (_file.write(slice.data(), slice.size()) != slice.size()) {
            _error = _file.errorString();
            return false;
        }
    }
    return true;
}

std::optional<QString> PartFile::place(ExistingTarget existing, Durability durability)
{
    if (!_file.flush()) {
        _error = _file.errorString();
        return std::nullopt;
    }
    if (durability == Durability::Synced && ::fsync(_file.handle()) != 0) {
        _noteSystemError();
        return std::nullopt;
    }
    if (existing == ExistingTarget::Replace && _partPath.isEmpty() && !_nameHidden())
        return std::nullopt;
    std::optional<QString> path;
    if (_partPath.isEmpty()) {
        // Only an open file can be linked to a name; one that then fails to close must not keep it.
        path = _placeKeepingOthers();
        if (path && !_close()) {
            ::unlink(encoded(*path).constData());
            path.reset();
        }
    } else if (_close()) {
        // A hidden name is closed first, so that an error writing it out still keeps it from its final name.
        path = existing == ExistingTarget::Keep ? _placeKeepingOthers() : _placeReplacing();
    }
    _placed = path.has_value();
    return path;
}

bool PartFile::_nameHidden()
{
    const std::optional<QString> hidden
        = makeHidden(_directory, _name, [this](const QString &path) { return linkNoReplace(_file.handle(), path); });
    if (!hidden) {
        _noteSystemError();
        return false;
    }
    _partPath = *hidden;
    return true;
}

bool PartFile::_close()
{
    _file.close();
    if (_file.error() == QFileDevice::NoError)
        return true;
    _error = _file.errorString();
    return false;
}

std::optional<QString> PartFile::_placeKeepingOthers()
{
    // Ends: every taken name is an existing entry of the directory.
    for (int number = 0;; ++number) {
        const QString target = QDir(_directory).filePath(numberedFileName(_name, number));
        if (_partPath.isEmpty() ? linkNoReplace(_file.handle(), target) : renameNoReplace(_partPath, target))
            return target;
        if (errno != EEXIST) {
            _noteSystemError();
            return std::nullopt;
        }
    }
}

std::optional<QString> PartFile::_placeReplacing()
{
    // rename() swaps the directory entry in one step: a link found there is replaced, not followed.
    const QString target = QDir(_directory).filePath(_name);
    if (::rename(encoded(_partPath).constData(), encoded(target).constData()) != 0) {
        _noteSystemError();
        return std::nullopt;
    }
    return target;
}

void PartFile::_noteSystemError()
{
    _error = qt_error_string(errno);
}

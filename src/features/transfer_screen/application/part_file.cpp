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

} // namespace

std::unique_ptr<PartFile> PartFile::create(const QString &directory, const QString &name)
{
    if (directory.isEmpty()) {
        errno = ENOENT;
        return nullptr;
    }
    // O_EXCL fails on any existing entry, a link included, so nothing planted under the name is ever written through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(directory).filePath(partFileName(name, randomToken()));
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return nullptr;
        std::unique_ptr<PartFile> file(new PartFile(directory, name, path));
        if (!file->_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return nullptr;
        }
        return file;
    }
    return nullptr;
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
    bool written = _file.flush();
    if (written && durability == Durability::Synced && ::fsync(_file.handle()) != 0) {
        _noteSystemError();
        written = false;
    }
    _file.close();
    if (!written || _file.error() != QFileDevice::NoError) {
        if (_error.isEmpty())
            _error = _file.errorString();
        return std::nullopt;
    }
    std::optional<QString> path = existing == ExistingTarget::Keep ? _placeKeepingOthers() : _placeReplacing();
    _placed = path.has_value();
    return path;
}

std::optional<QString> PartFile::_placeKeepingOthers()
{
    // Ends: every taken name is an existing entry of the directory.
    for (int number = 0;; ++number) {
        const QString target = QDir(_directory).filePath(numberedFileName(_name, number));
        if (renameNoReplace(_partPath, target))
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

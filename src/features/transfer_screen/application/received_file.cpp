#include "features/transfer_screen/application/received_file.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString numberedFileName(const QString &name, int number)
{
    if (number == 0)
        return name;
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype stemEnd = dot > 0 ? dot : name.size();
    return name.first(stemEnd) + QStringLiteral(" (%1)").arg(number) + name.sliced(stemEnd);
}

std::unique_ptr<ReceivedFile> ReceivedFile::create(const QString &directory, const QString &name)
{
    if (directory.isEmpty())
        return nullptr;
    // O_EXCL fails on any existing entry, a symbolic link included, so a name planted by someone else is never
    // written through. The loop ends: every taken name is an existing entry of the directory.
    for (int number = 0;; ++number) {
        const QString path = QDir(directory).filePath(numberedFileName(name, number));
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return nullptr;
        std::unique_ptr<ReceivedFile> file(new ReceivedFile);
        file->_path = path;
        if (!file->_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return nullptr;
        }
        return file;
    }
}

bool ReceivedFile::write(QByteArrayView bytes)
{
    // Measured: handing the kernel 1 MiB at once cost the receiver several times the CPU of 64 KiB slices, almost all
    // of it copying into the page cache.
    constexpr qsizetype sliceSize = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += sliceSize) {
        const QByteArrayView slice = bytes.sliced(at, std::min(sliceSize, bytes.size() - at));
        if (_file.write(slice.data(), slice.size()) != slice.size())
            return false;
    }
    return true;
}

bool ReceivedFile::finish()
{
    const bool flushed = _file.flush();
    _file.close();
    return flushed && _file.error() == QFileDevice::NoError;
}

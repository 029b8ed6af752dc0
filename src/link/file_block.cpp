/*
 * Reads one file block into the caller's buffer, in one or more passes. A `go(false)` takes what
 * the page cache holds; if `wouldWait()` is then true, `go(true)` carries on from `_done`. The
 * last block also probes one byte past its end, so a file that grew fails like one that shrank.
 */
#include "link/file_block.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <cerrno>

namespace {

qint64 readAt(int fd, char *into, qint64 size, qint64 offset, bool mayWait)
{
    iovec piece { into, std::size_t(size) };
    qint64 got = 0;
    do {
        got = preadv2(fd, &piece, 1, offset, mayWait ? 0 : RWF_NOWAIT);
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

std::shared_ptr<const OwnedDescriptor> FileBlock::duplicate(int fd)
{
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return own < 0 ? nullptr : std::make_shared<const OwnedDescriptor>(own);
}

void FileBlockRead::go(bool mayWait)
{
    _wouldWait = false;
    const int fd = _block.file->get();
    // A read may return less than asked: with 1048576 wanted and 262144 cached, one pass adds
    // 262144, the next sets `_wouldWait`, and a later call resumes there.
    while (_done < _block.size && !_failure && !_wouldWait) {
        const qint64 got = readAt(fd, _into + _done, _block.size - _done, _block.offset + _done, mayWait);
        if (got > 0)
            _done += got;
        else if (got == 0)
            _failure = FileBlockFailure { FileBlockFailure::Kind::Shorter, {} };
        else
            _readFailed(mayWait);
    }
    // An empty last block skips the loop but is still probed.
    if (!_block.last || _endChecked || !isDone())
        return;
    char extra = 0;
    const qint64 got = readAt(fd, &extra, 1, _block.offset + _block.size, mayWait);
    if (got > 0)
        _failure = FileBlockFailure { FileBlockFailure::Kind::Longer, {} };
    else if (got == 0)
        _endChecked = true;
    else
        _readFailed(mayWait);
}

// Relies on `errno`, so nothing may come between the failed read and this call.
void FileBlockRead::_readFailed(bool mayWait)
{
    // EOPNOTSUPP: a file system that cannot tell what its cache holds; the waiting read serves it.
    if (!mayWait && (errno == EAGAIN || errno == EOPNOTSUPP))
        _wouldWait = true;
    else
        _failure = FileBlockFailure { FileBlockFailure::Kind::Unreadable, qt_error_string(errno) };
}

#pragma once

#include "common/owned_descriptor.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// A piece of a file frame's body that the link reads from the file itself, right before it sends it as one binary
// message (PeerLink::sendFileBlock): the bytes are read, masked and written by one thread, while they are in that
// core's cache, and never wait in memory for the link.
struct FileBlock {
    // Its own descriptor of the file; reads give their offset, so holders never share a file position.
    std::shared_ptr<const OwnedDescriptor> file;
    qint64 offset = 0;
    qint64 size = 0;
    // The body's last block: the file must end right after it.
    bool last = false;

    // A descriptor of the link's own for the file open as `fd`; nothing when the system has none to give.
    static std::shared_ptr<const OwnedDescriptor> duplicate(int fd);
};

// Why a block was not sent: the body would not have the length its header announced, or the file could not be read.
struct FileBlockFailure {
    enum class Kind { Shorter, Longer, Unreadable };
    Kind kind = Kind::Unreadable;
    // The system's words, for Unreadable.
    QString error;
};

// The reading of one block, which may stop where the page cache ends and go on elsewhere (a thread that may wait for
// the disk), from where it stopped.
class FileBlockRead {
public:
    FileBlockRead(const FileBlock &block, char *into)
        : _block(block)
        , _into(into)
    { }

    // Reads on; with `mayWait` false only what the page cache holds, stopping with `wouldWait` where it ends.
    void go(bool mayWait);
    bool wouldWait() const { return _wouldWait; }
    // Set once the block cannot be sent.
    const std::optional<FileBlockFailure> &failure() const { return _failure; }
    bool isDone() const { return !_wouldWait && !_failure; }

private:
    // After a read that failed: where the page cache ends, or the error that ends the block.
    void _readFailed(bool mayWait);

    FileBlock _block;
    char *_into;
    qint64 _done = 0;
    bool _endChecked = false;
    bool _wouldWait = false;
    std::optional<FileBlockFailure> _failure;
};

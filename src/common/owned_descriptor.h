#pragma once

#include <unistd.h>

#include <utility>

// A POSIX descriptor closed with its owner, unless ownership was released (to a QUdpSocket, say).
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd)
        : _fd(fd)
    { }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
    ~OwnedDescriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

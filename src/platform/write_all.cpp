#include "platform/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int write_all(int fd, const void* bytes, std::size_t size, WriteWay way) {
    const char* at = static_cast<const char*>(bytes);
    // Called from signal handlers too: their caller's errno stays.
    const int saved_errno = errno;
    int error = 0;
    while (size > 0 && error == 0) {
        const ssize_t n = way.socket ? send(fd, at, size, MSG_NOSIGNAL) : write(fd, at, size);
        if (n > 0) {
            at += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        error = n == 0 ? ENOSPC : errno;
        if (error == EINTR || (error == EAGAIN && way.wait_for_room && way.wait_for_room(fd)))
            error = 0;
    }
    errno = saved_errno;
    return error;
}

/*
 * Loops over write(), stepping past what each call accepted, until nothing is left or a write
 * fails.
 */
#include "fd_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool WriteAllToFd(int fd, const unsigned char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            // The result is ignored because the next write() settles whether there is room.
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

/*
 * Waits for room in slices of 10 ms, so that a stop request is noticed even while the pty stays
 * full, and adds up partial writes.
 */
#include "stoppable_write.h"

#include <poll.h>
#include <unistd.h>

std::size_t WriteUntilStopped(int fd, const std::vector<unsigned char>& bytes,
                              const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop.load()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 10) <= 0) {
            continue;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
    return done;
}

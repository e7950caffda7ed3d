// The open port record: its descriptors, wake-ups and shut-down.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux/linux_handles.h"

namespace commapi::linux_detail {

PortObject::PortObject(int fileDescriptor, bool overlappedIo)
    : Object(Kind::Port), fd(fileDescriptor), overlapped(overlappedIo) {
    for (int& wake : wakeFds) {
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
}

PortObject::~PortObject() {
    for (std::thread& worker : workers) {
        // Shutdown has joined them; this only guards against a worker holding the last reference.
        if (worker.joinable()) {
            worker.get_id() == std::this_thread::get_id() ? worker.detach() : worker.join();
        }
    }
    for (int wake : wakeFds) {
        if (wake >= 0) {
            ::close(wake);
        }
    }
    if (fd >= 0) {
        ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
        ::close(fd);
    }
}

bool PortObject::Valid() const {
    for (int wake : wakeFds) {
        if (wake < 0) {
            return false;
        }
    }
    return fd >= 0;
}

void PortObject::Wake(Lane lane) {
    const std::uint64_t one = 1;
    // A full counter still wakes the waiter, so a failed write is harmless.
    [[maybe_unused]] ssize_t ignored = ::write(wakeFds[lane], &one, sizeof one);
}

void PortObject::Shutdown() {
    closing.store(true);
    for (int lane = 0; lane < kLaneCount; ++lane) {
        Wake(static_cast<Lane>(lane));
    }
    std::thread finished[kLaneCount];
    {
        std::lock_guard lock(mutex);
        for (int lane = 0; lane < kLaneCount; ++lane) {
            finished[lane] = std::move(workers[lane]);
        }
    }
    for (std::thread& worker : finished) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

}  // namespace commapi::linux_detail

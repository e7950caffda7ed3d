// The open port record: wake-ups for its waits, and shut-down.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/linux_handles.h"

namespace commapi::linux_detail {

PortObject::PortObject(int fileDescriptor, bool overlappedIo)
    : Object(Kind::Port), fd(fileDescriptor), overlapped(overlappedIo) {}

PortObject::~PortObject() {
    for (Worker& worker : workers) {
        // Shutdown has joined them; this only guards against a worker holding the last reference.
        if (worker.thread.joinable()) {
            worker.thread.get_id() == std::this_thread::get_id() ? worker.thread.detach()
                                                                 : worker.thread.join();
        }
    }
    if (fd >= 0) {
        ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
        ::close(fd);
    }
}

void PortObject::AddWaiter(Lane lane, int wakeFd) {
    std::lock_guard lock(waitersMutex);
    waiters[lane].push_back(wakeFd);
}

void PortObject::RemoveWaiter(Lane lane, int wakeFd) {
    std::lock_guard lock(waitersMutex);
    std::vector<int>& list = waiters[lane];
    list.erase(std::remove(list.begin(), list.end(), wakeFd), list.end());
}

void PortObject::Wake(Lane lane) {
    const std::uint64_t one = 1;
    std::lock_guard lock(waitersMutex);
    for (int wakeFd : waiters[lane]) {
        // A full counter still wakes the waiter, so a failed write is harmless.
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
    }
}

void PortObject::Shutdown() {
    closing.store(true);
    for (int lane = 0; lane < kLaneCount; ++lane) {
        Wake(static_cast<Lane>(lane));
    }
    std::vector<Worker> finished;
    {
        std::lock_guard lock(mutex);
        finished.swap(workers);
    }
    for (Worker& worker : finished) {
        worker.thread.join();
    }
}

}  // namespace commapi::linux_detail

// The open port record: wake-ups for its waits, and shut-down.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/linux_io.h"

namespace commapi::linux_detail {

PortObject::PortObject(int fileDescriptor, bool overlappedIo)
    : Object(Kind::Port), fd(fileDescriptor), overlapped(overlappedIo), opener(getpid()) {}

PortObject::~PortObject() {
    // Normally done by CloseHandle already; the workers use this object until they end.
    Shutdown();
    Release();
    if (fd >= 0) {
        ::close(fd);
    }
}

void PortObject::Release() {
    std::call_once(released, [this] {
        if (fd < 0) {
            return;
        }
        // The device is kept open through a copy while its number moves to /dev/null, so that
        // the restore below, which wakes every poll() on the device, sends a caller's poll of
        // the number to /dev/null, readable at once, instead of back to sleep on the device.
        const int device = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int line = device >= 0 ? device : fd;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0 && device >= 0) {
            ::dup3(null, fd, O_CLOEXEC);
        }
        // A forked copy only lets go of its descriptor: the opener still uses the line.
        if (getpid() == opener) {
            if (restoreLine) {
                restoreLine(line);
            }
            flock(line, LOCK_UN);
        }
        if (null >= 0 && device < 0) {
            ::dup3(null, fd, O_CLOEXEC);
        }
        if (null >= 0) {
            ::close(null);
        }
        if (device >= 0) {
            ::close(device);
        }
    });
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
    {
        std::lock_guard lock(mutex);
        closing.store(true);
    }
    for (int lane = 0; lane < kLaneCount; ++lane) {
        Wake(static_cast<Lane>(lane));
    }
    EndIdleEventWait(*this, ERROR_OPERATION_ABORTED);
    jobReady.notify_all();
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(mutex);
        finished.swap(workers);
    }
    for (std::thread& worker : finished) {
        worker.join();
    }
}

void PortObject::RunJobs() {
    std::unique_lock lock(mutex);
    for (;;) {
        jobReady.wait(lock, [this] { return !jobs.empty() || closing.load(); });
        if (jobs.empty()) {
            return;  // closing, and every queued job has run
        }
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        ++idleWorkers;
    }
}

}  // namespace commapi::linux_detail

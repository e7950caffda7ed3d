// Overlapped completion: status in the OVERLAPPED, its event, and GetOverlappedResult.

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "platform/linux/linux_io.h"

namespace commapi {

using namespace linux_detail;

namespace {

// The platform's "still running" status; no error code of this layer has this value.
constexpr std::uintptr_t kPending = 0x103;

std::uintptr_t Status(OVERLAPPED* overlapped) {
    return std::atomic_ref(overlapped->Internal).load(std::memory_order_acquire);
}

}  // namespace

namespace linux_detail {

void MarkPending(OVERLAPPED* overlapped) {
    overlapped->InternalHigh = 0;
    std::atomic_ref(overlapped->Internal).store(kPending, std::memory_order_release);
    std::shared_ptr<Object> found = Find(overlapped->hEvent);
    if (found && found->kind == Kind::Event) {
        static_cast<EventObject&>(*found).Reset();
    }
}

void Complete(PortObject& port, OVERLAPPED* overlapped, DWORD error, DWORD count) {
    // Looked up first: once the status is out, the caller may reuse the record.
    std::shared_ptr<Object> found = Find(overlapped->hEvent);
    EventObject* event =
        found && found->kind == Kind::Event ? static_cast<EventObject*>(found.get()) : nullptr;
    {
        std::lock_guard lock(port.mutex);
        overlapped->InternalHigh = count;
        std::atomic_ref(overlapped->Internal).store(error, std::memory_order_release);
        if (event) {
            event->Set();
        }
    }
    port.completed.notify_all();
}

bool RunInBackground(const std::shared_ptr<PortObject>& port, std::function<void()> job) {
    std::vector<PortObject::Worker> finished;
    bool started = false;
    {
        std::lock_guard lock(port->mutex);
        auto& workers = port->workers;
        const auto running = std::partition(workers.begin(), workers.end(),
                                            [](const auto& w) { return !w.done->load(); });
        std::move(running, workers.end(), std::back_inserter(finished));
        workers.erase(running, workers.end());
        if (!port->closing.load()) {
            try {
                // Room first: a push that failed after the start would drop a running thread.
                workers.reserve(workers.size() + 1);
                auto done = std::make_shared<std::atomic<bool>>(false);
                std::thread thread([keep = port, job = std::move(job), done] {
                    job();
                    done->store(true);
                });
                workers.push_back({std::move(thread), std::move(done)});
                started = true;
            } catch (const std::exception&) {
                // no thread: the caller reports the transfer as aborted
            }
        }
    }
    for (PortObject::Worker& worker : finished) {
        worker.thread.join();  // already done: this only reaps it
    }
    return started;
}

}  // namespace linux_detail

BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!overlapped) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::unique_lock lock(port->mutex);
    if (Status(overlapped) == kPending) {
        if (!wait) {
            return Fail(ERROR_IO_INCOMPLETE);
        }
        port->completed.wait(lock, [overlapped] { return Status(overlapped) != kPending; });
    }
    const auto status = static_cast<DWORD>(Status(overlapped));
    if (transferred) {
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    }
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

}  // namespace commapi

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
    std::lock_guard lock(port->mutex);
    if (port->closing.load()) {
        return false;
    }
    try {
        if (port->idleWorkers > 0) {
            port->jobs.push_back(std::move(job));
            --port->idleWorkers;
            port->jobReady.notify_one();
            return true;
        }
        // Room first: a push that failed after the start would drop a running thread.
        port->workers.reserve(port->workers.size() + 1);
        port->jobs.push_back(std::move(job));
        try {
            port->workers.emplace_back([raw = port.get()] { raw->RunJobs(); });
        } catch (...) {
            port->jobs.pop_back();
            throw;
        }
        return true;
    } catch (const std::exception&) {
        return false;  // no worker: the caller reports the transfer as aborted
    }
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
    // An event wait nobody runs yet is run here: blocking on the descriptor in this thread
    // costs no hand-over to a worker and back. One that another thread runs may be handed
    // back when that thread gives up; this one then takes it over.
    auto unrun = [&port, overlapped] {
        return port->eventWait.overlapped == overlapped && !port->eventWait.running;
    };
    for (;;) {
        RunPendingEventWait(port, overlapped, nullptr, wait ? -1 : 0);
        std::unique_lock lock(port->mutex);
        if (Status(overlapped) != kPending) {
            break;
        }
        if (!wait) {
            return Fail(ERROR_IO_INCOMPLETE);
        }
        port->completed.wait(lock, [&] { return Status(overlapped) != kPending || unrun(); });
        if (Status(overlapped) != kPending) {
            break;
        }
    }
    const auto status = static_cast<DWORD>(Status(overlapped));
    if (transferred) {
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    }
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

}  // namespace commapi

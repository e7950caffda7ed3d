// Events made by CreateEventA, and waiting on them.

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

#include "platform/linux/linux_io.h"

namespace commapi {

namespace linux_detail {

void EventObject::Set() {
    {
        std::lock_guard lock(mutex);
        isSignalled = true;
    }
    changed.notify_all();
}

void EventObject::Reset() {
    std::lock_guard lock(mutex);
    isSignalled = false;
}

bool EventObject::Wait(DWORD milliseconds) {
    std::unique_lock lock(mutex);
    const auto ready = [this] { return isSignalled; };
    if (milliseconds == INFINITE) {
        changed.wait(lock, ready);
    } else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    if (!manualReset) {
        isSignalled = false;
    }
    return true;
}

}  // namespace linux_detail

using namespace linux_detail;

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
    std::shared_ptr<EventObject> event;
    try {
        event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = Register(std::move(event));
    if (!handle) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    std::shared_ptr<EventObject> event = FindEvent(handle);
    if (!event) {
        return FALSE;
    }
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    std::shared_ptr<EventObject> event = FindEvent(handle);
    if (!event) {
        return FALSE;
    }
    event->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<EventObject> event = FindEvent(handle);
    if (!event) {
        return WAIT_FAILED;
    }
    std::shared_ptr<PortObject> port;
    {
        std::lock_guard lock(event->mutex);
        port = event->eventWaitPort.lock();
    }
    if (port) {
        // The port's event wait may be waiting for a thread to run it: this one does.
        const auto start = std::chrono::steady_clock::now();
        const int timeoutMs = milliseconds == INFINITE
                                  ? -1
                                  : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
        if (!RunPendingEventWait(port, nullptr, handle, timeoutMs) && milliseconds != INFINITE) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            const auto left = static_cast<long long>(milliseconds) - spent.count();
            milliseconds = static_cast<DWORD>(std::max<long long>(left, 0));
        }
    }
    return event->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace commapi

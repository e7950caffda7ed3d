// Events made by CreateEventA, and waiting on them.

#include <chrono>
#include <new>

#include "platform/linux/linux_handles.h"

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
    return event->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace commapi

// Events made by CreateEventA, and waiting on them.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <new>

#include "platform/linux/linux_io.h"

namespace commapi {

namespace linux_detail {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* Word(std::atomic<std::uint32_t>& state) {
    return reinterpret_cast<std::uint32_t*>(&state);
}

// Sleeps while the word still holds expected, at most for timeout (null: no limit).
void SleepOnWord(std::atomic<std::uint32_t>& state, std::uint32_t expected,
                 const timespec* timeout) {
    syscall(SYS_futex, Word(state), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void WakeWord(std::atomic<std::uint32_t>& state, int count) {
    syscall(SYS_futex, Word(state), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

void EventObject::Set() {
    const std::uint32_t was = state.fetch_or(kSignalled, std::memory_order_acq_rel);
    if ((was & kSignalled) == 0 && was >= kSleeper) {
        // An auto-reset event lets one waiter through; waking more would only send the rest
        // back to sleep.
        WakeWord(state, manualReset ? INT_MAX : 1);
    }
}

void EventObject::Reset() {
    state.fetch_and(~kSignalled, std::memory_order_acq_rel);
}

bool EventObject::TryTake() {
    std::uint32_t now = state.load(std::memory_order_acquire);
    while (now & kSignalled) {
        if (manualReset ||
            state.compare_exchange_weak(now, now & ~kSignalled, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

bool EventObject::Wait(DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    if (TryTake()) {
        return true;
    }
    if (milliseconds == 0) {
        return false;
    }
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        timespec left{};
        if (!forever) {
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now())
                    .count();
            if (ns <= 0) {
                return false;
            }
            left.tv_sec = static_cast<time_t>(ns / 1000000000);
            left.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        // Counted before the last look, so a Set after it always sees a sleeper to wake; a
        // change of the word in between makes the sleep return at once.
        const std::uint32_t now = state.fetch_add(kSleeper, std::memory_order_acq_rel) + kSleeper;
        if ((now & kSignalled) == 0) {
            SleepOnWord(state, now, forever ? nullptr : &left);
        }
        state.fetch_sub(kSleeper, std::memory_order_acq_rel);
        if (TryTake()) {
            return true;
        }
    }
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

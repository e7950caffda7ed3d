// Events made by CreateEventA, and waiting on them.

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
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

EventObject::~EventObject() {
    if (pollFd >= 0) {
        ::close(pollFd);
    }
}

bool EventObject::Signal() {
    const std::uint32_t was = state.fetch_or(kSignalled, std::memory_order_acq_rel);
    if ((was & kSignalled) == 0 && (was & kSleepers) != 0) {
        // An auto-reset event lets one waiter through; waking more would only send the rest
        // back to sleep.
        WakeWord(state, manualReset ? INT_MAX : 1);
    }
    return (was & kSignalled) == 0;
}

void EventObject::Set() {
    if (pollFd < 0) {
        Signal();
        return;
    }
    std::lock_guard lock(pollMutex);
    if (Signal()) {
        const std::uint64_t one = 1;
        // Only fails when the counter is full, which leaves the descriptor readable anyway.
        [[maybe_unused]] const ssize_t ignored = ::write(pollFd, &one, sizeof one);
    }
}

void EventObject::Reset() {
    if (pollFd < 0) {
        state.fetch_and(~kSignalled, std::memory_order_acq_rel);
        return;
    }
    std::lock_guard lock(pollMutex);
    const std::uint32_t was = state.fetch_and(~kSignalled, std::memory_order_acq_rel);
    if ((was & kSignalled) != 0) {
        std::uint64_t count = 0;
        // Empties the counter, so the descriptor stops being readable.
        [[maybe_unused]] const ssize_t ignored = ::read(pollFd, &count, sizeof count);
    }
}

void EventObject::Nudge() {
    // The changed word also stops a sleep that is about to begin on the old value.
    const std::uint32_t was = state.fetch_add(kNudge, std::memory_order_acq_rel);
    if ((was & kSleepers) != 0) {
        WakeWord(state, INT_MAX);
    }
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

bool EventObject::Wait(DWORD milliseconds, const std::function<bool(DWORD left)>& work) {
    using Clock = std::chrono::steady_clock;
    if (TryTake()) {
        return true;
    }
    if (milliseconds == 0 && !work) {
        return false;
    }
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto nanosecondsLeft = [&] {
        return std::max<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count(),
            0);
    };
    for (;;) {
        long long ns = forever ? 0 : nanosecondsLeft();
        // Counted before the last look, so a Set or Nudge after it always sees a sleeper to
        // wake; a change of the word in between makes the sleep return at once.
        const std::uint32_t now = state.fetch_add(kSleeper, std::memory_order_acq_rel) + kSleeper;
        bool worked = false;
        if ((now & kSignalled) == 0 && work) {
            const DWORD left = forever ? INFINITE
                                       : static_cast<DWORD>(std::min<long long>(
                                             (ns + 999999) / 1000000, INFINITE - 1));
            worked = work(left);
            ns = forever ? 0 : nanosecondsLeft();
        }
        if ((now & kSignalled) == 0 && !worked && (forever || ns > 0)) {
            timespec left{};
            left.tv_sec = static_cast<time_t>(ns / 1000000000);
            left.tv_nsec = static_cast<long>(ns % 1000000000);
            SleepOnWord(state, now, forever ? nullptr : &left);
        }
        state.fetch_sub(kSleeper, std::memory_order_acq_rel);
        if (TryTake()) {
            return true;
        }
        if (!forever && nanosecondsLeft() == 0) {
            return false;
        }
    }
}

}  // namespace linux_detail

using namespace linux_detail;

namespace {

// A new event in the handle table; it owns descriptor (-1 for none) from here on.
HANDLE RegisterNewEvent(bool manual, bool signalled, int descriptor) {
    std::shared_ptr<EventObject> event;
    try {
        event = std::make_shared<EventObject>(manual, signalled, descriptor);
    } catch (const std::bad_alloc&) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = Register(std::move(event));
    if (!handle) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
    return RegisterNewEvent(manualReset != FALSE, initialState != FALSE, -1);
}

HANDLE CreateWaitableEventA() {
    const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        Fail(ErrorFromErrno(errno));
        return nullptr;
    }
    return RegisterNewEvent(true, false, descriptor);
}

std::intptr_t GetEventWaitHandle(HANDLE handle) {
    std::shared_ptr<EventObject> event = FindEvent(handle);
    if (!event) {
        return -1;
    }
    if (event->pollFd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return -1;
    }
    return event->pollFd;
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
    // The port's event wait may be waiting for a thread to run it, now or once the thread that
    // runs it gives up: this one does. The port is held only while its wait runs, so a close
    // lets it go at once.
    auto runPortWait = [&event, handle](DWORD left) {
        std::shared_ptr<PortObject> port;
        {
            std::lock_guard lock(event->mutex);
            port = event->eventWaitPort.lock();
        }
        const int timeoutMs =
            left == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(left, INT_MAX));
        return port && RunPendingEventWait(port, nullptr, handle, timeoutMs);
    };
    return event->Wait(milliseconds, runPortWait) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace commapi

// Threads, locks, sleeping and message posting.

#include <limits.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

#include "platform/comm_api.h"

namespace commapi {

namespace {

// Sanitizers and the C++ runtime need far more than the few KiB callers tend to ask for.
constexpr std::size_t kMinimumStack = 256 * 1024;

// Packs both values into the single pointer that pthread_create passes on. BeginThread allocates
// it; Trampoline frees it, or BeginThread itself if no thread starts.
struct ThreadStart {
    ThreadProc proc;
    void* arg;
};

void* Trampoline(void* raw) {
    // Copied and freed before proc runs, because proc may leave through EndThread and then not
    // return here.
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.proc(start.arg);
    return nullptr;
}

// Thread ids for callers, non-zero and small enough for a 32-bit field.
std::uintptr_t NextThreadId() {
    static std::atomic<std::uint32_t> next{0};
    std::uint32_t id;
    // 0 is skipped when the counter wraps, since BeginThread returns 0 for failure. Ids can repeat
    // after a full 32-bit round.
    do {
        id = next.fetch_add(1) + 1;
    } while (id == 0);
    return id;
}

// The mutex lives inside the opaque bytes, so InitializeCriticalSection must have run first and
// DeleteCriticalSection not yet.
std::recursive_mutex& LockOf(CRITICAL_SECTION* cs) {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque));
}

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

}  // namespace

std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg) {
    if (!proc) {
        return 0;
    }
    auto* start = new (std::nothrow) ThreadStart{proc, arg};
    if (!start) {
        return 0;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start;
        return 0;
    }
    // The largest of the three wins: a request for 4096 bytes gets at least 262144.
    const std::size_t stack = std::max<std::size_t>(
        {stackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN), kMinimumStack});
    pthread_attr_setstacksize(&attr, stack);
    // Detached, since callers get a made-up id, not the pthread_t a join would need.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return 0;
    }
    return NextThreadId();
}

void EndThread() {
    pthread_exit(nullptr);
}

void Sleep(DWORD milliseconds) {
    // 2500 ms becomes 2 s and 500000000 ns; the nanosecond part must stay below one second.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time back to left, so signals do not restart
    // the full delay.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    // Recursive, so a thread may enter again while inside, and must leave as many times as it
    // entered.
    new (cs->opaque) std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    LockOf(cs).lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    LockOf(cs).unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    LockOf(cs).~recursive_mutex();
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) {
        return FALSE;
    }
    window->PostCommMessage(message, wParam, lParam);
    return TRUE;
}

}  // namespace commapi

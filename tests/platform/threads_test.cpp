// Threads, locks, sleeping and message posting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/comm_api.h"

using namespace commapi;

namespace {

// The test reads stage and passedEnd while the thread runs, so they are atomic. touched can stay
// plain: it is written before stage is stored, so whoever sees stage at 1 sees it too.
struct ThreadRun {
    std::atomic<int> stage{0};
    std::atomic<bool> passedEnd{false};
    unsigned char touched = 0;
};

void DeepStack(void* raw) {
    auto* run = static_cast<ThreadRun*>(raw);
    // Far more than the 4 KiB asked for: the request must have been raised.
    volatile unsigned char big[64 * 1024];
    // Writes all 65536 bytes; volatile makes the read of the last one below a real access.
    std::memset(const_cast<unsigned char*>(big), 7, sizeof big);
    run->touched = big[sizeof big - 1];
    run->stage.store(1);
    EndThread();
    run->passedEnd.store(true);  // never reached
}

TEST(Threads, StartedThreadRunsWithARaisedStackAndEnds) {
    ThreadRun run;
    const std::uintptr_t id = BeginThread(DeepStack, 4096, &run);
    ASSERT_NE(id, 0u);
    while (run.stage.load() == 0) {
        Sleep(1);
    }
    // If EndThread returned, this pause gives the thread time to set passedEnd before it is
    // checked.
    Sleep(20);
    EXPECT_EQ(run.touched, 7);
    EXPECT_FALSE(run.passedEnd.load());
}

TEST(Threads, NullProcedureDoesNotStart) {
    EXPECT_EQ(BeginThread(nullptr, 0, nullptr), 0u);
}

TEST(Threads, EachThreadKeepsItsOwnLastError) {
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread other([] {
        // A new thread starts without an error, although its creator has just set one.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_GEN_FAILURE);
    });
    other.join();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Locks, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner may enter again
    LeaveCriticalSection(&cs);
    // Each enter needs its own leave: with one missing, the threads below would wait for ever.
    LeaveCriticalSection(&cs);

    // A plain long that only the critical section protects. Two threads adding 20000 each must
    // reach 40000; updates lost to overlapping would leave it lower.
    long counter = 0;
    const auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&cs);
            counter = counter + 1;
            LeaveCriticalSection(&cs);
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

TEST(Sleeping, SleepWaitsAtLeastTheTime) {
    const auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

// The fields are plain and are read straight after the post, so PostMessageA must have finished
// the delivery by the time it returns.
class Recorder final : public MessageTarget {
public:
    void PostCommMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept override {
        m_message = message;
        m_wParam = wParam;
        m_lParam = lParam;
        ++m_calls;
    }
    UINT m_message = 0;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
    int m_calls = 0;
};

TEST(Messages, PostReachesTheTarget) {
    Recorder target;
    // The -3 checks that lParam keeps its sign on the way.
    EXPECT_TRUE(PostMessageA(&target, WM_USER + 7, 10, -3));
    EXPECT_EQ(target.m_calls, 1);
    EXPECT_EQ(target.m_message, WM_USER + 7);
    EXPECT_EQ(target.m_wParam, 10u);
    EXPECT_EQ(target.m_lParam, -3);
}

TEST(Messages, NullTargetFails) {
    EXPECT_FALSE(PostMessageA(nullptr, WM_USER, 0, 0));
}

}  // namespace

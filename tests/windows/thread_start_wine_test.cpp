// The thread start and exit of the Win32 platform layer, which go through the C runtime.

#include <gtest/gtest.h>

#include "platform/comm_api.h"

namespace {

struct ThreadProbe {
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE mayEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    void* argument = nullptr;
    bool ranPastEnd = false;

    ~ThreadProbe() {
        CloseHandle(started);
        CloseHandle(mayEnd);
    }
};

void __cdecl ProbeThread(void* argument) {
    auto* probe = static_cast<ThreadProbe*>(argument);
    probe->argument = argument;
    SetEvent(probe->started);
    WaitForSingleObject(probe->mayEnd, INFINITE);
    commapi::EndThread();
    probe->ranPastEnd = true;
}

TEST(ThreadStartOverWin32, RunsTheProcedureWithItsArgumentUntilEndThread) {
    ThreadProbe probe;
    const std::uintptr_t thread = commapi::BeginThread(&ProbeThread, 4096, &probe);
    ASSERT_NE(thread, 0u);
    ASSERT_EQ(WaitForSingleObject(probe.started, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(probe.argument, &probe);

    // The runtime closes its handle when the thread ends, so wait on a copy taken before.
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(thread),
                                GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0));
    SetEvent(probe.mayEnd);
    EXPECT_EQ(WaitForSingleObject(copy, 60000), WAIT_OBJECT_0);
    CloseHandle(copy);
    EXPECT_FALSE(probe.ranPastEnd);
}

}  // namespace

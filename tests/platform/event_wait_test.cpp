// Threads asleep on an event: a set wakes them as the event's kind says, and a timed wait
// never ends before its time.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm_api.h"

using namespace commapi;

namespace {

struct WakeCase {
    const char* name;
    BOOL manualReset;
    int woken;  // of the sleepers, how many one set lets through
};

class EventWake : public ::testing::TestWithParam<WakeCase> {};

TEST_P(EventWake, OneSetWakesTheSleepersTheKindLetsThrough) {
    constexpr int kSleepers = 3;
    constexpr DWORD kWaitMs = 1500;  // those left out time out after this
    HANDLE event = CreateEventA(nullptr, GetParam().manualReset, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::vector<std::future<DWORD>> sleepers;
    for (int i = 0; i < kSleepers; ++i) {
        sleepers.push_back(std::async(std::launch::async,
                                      [event] { return WaitForSingleObject(event, kWaitMs); }));
    }
    // Most likely all asleep by now; a late one finds the signal (or not) without sleeping.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SetEvent(event));
    int woken = 0;
    for (std::future<DWORD>& sleeper : sleepers) {
        const DWORD result = sleeper.get();
        EXPECT_TRUE(result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT) << result;
        woken += result == WAIT_OBJECT_0 ? 1 : 0;
    }
    EXPECT_EQ(woken, GetParam().woken);
    EXPECT_TRUE(CloseHandle(event));
}

const WakeCase kWakeCases[] = {
    {"ManualResetWakesEveryone", TRUE, 3},
    {"AutoResetLetsOneThrough", FALSE, 1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EventWake, ::testing::ValuesIn(kWakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventWait, TimedWaitOnAnUnsetEventRunsItsFullTime) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(CloseHandle(event));
}

}  // namespace

// Overlapped event waits that pass between threads, and a close while an event that once
// served the port is waited on: each a fault that once slipped through, over a real pty.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/comm_api.h"
#include "pty_port.h"

using namespace commapi;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 9;
// Far beyond every step below: a wait that lasts this long was never woken.
constexpr DWORD kLongWaitMs = 8000;

class OverlappedPort : public ::testing::Test {
protected:
    void SetUp() override {
        pty = std::make_unique<PtyPort>(dir, kPort);
        lineAtOpen = pty->SlaveTermios().c_lflag;
        handle = OpenPort();
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        ASSERT_TRUE(SetCommMask(handle, EV_RXCHAR));
    }

    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) {
            // Ends any wait a failed check left behind.
            SetCommMask(handle, 0);
            CloseHandle(handle);
        }
        if (event != nullptr) {
            CloseHandle(event);
        }
    }

    HANDLE OpenPort() const {
        return CreateFileA(pty->name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }

    // Issues the overlapped event wait; it stays pending until a byte comes.
    void Issue() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        mask = 0;
        ASSERT_FALSE(WaitCommEvent(handle, &mask, &overlapped));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }

    PortsDir dir;
    std::unique_ptr<PtyPort> pty;
    tcflag_t lineAtOpen = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    DWORD mask = 0;
};

// How the second thread waits for the pending event wait.
enum class Second { WaitsOnTheEvent, WaitsForTheResult };

struct HandOverCase {
    const char* name;
    bool firstGivesUp;  // another thread waits 300 ms first, and so runs the wait for a while
    bool secondSleepsBeforeTheIssue;
    Second second;
};

class EventWaitHandOver : public OverlappedPort,
                          public ::testing::WithParamInterface<HandOverCase> {};

// A thread that stops running a pending wait hands it on; a wait issued while a thread already
// sleeps on its event is run by that thread. Either way the byte at 0.5 s ends the second wait.
TEST_P(EventWaitHandOver, TheByteEndsTheSecondWait) {
    const HandOverCase& c = GetParam();
    const HANDLE port = handle;
    OVERLAPPED* const record = &overlapped;
    auto secondWait = [&c, port, record, this] {
        if (c.second == Second::WaitsOnTheEvent) {
            return WaitForSingleObject(event, kLongWaitMs) == WAIT_OBJECT_0;
        }
        DWORD transferred = 0;
        return GetOverlappedResult(port, record, &transferred, TRUE) != FALSE;
    };
    std::future<bool> second;
    if (c.secondSleepsBeforeTheIssue) {
        second = std::async(std::launch::async, secondWait);
        std::this_thread::sleep_for(50ms);
    }
    Issue();
    const auto issued = std::chrono::steady_clock::now();
    std::future<DWORD> first;
    if (c.firstGivesUp) {
        first = std::async(std::launch::async, [this] { return WaitForSingleObject(event, 300); });
        std::this_thread::sleep_for(50ms);
    }
    if (!second.valid()) {
        second = std::async(std::launch::async, secondWait);
    }
    if (first.valid()) {
        // The byte comes only after the first thread gave up, however slow the machine.
        EXPECT_EQ(first.get(), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    std::this_thread::sleep_until(issued + 500ms);
    pty->Write({'x'});
    const bool ended =
        second.wait_for(std::chrono::milliseconds(kLongWaitMs) + 2s) == std::future_status::ready;
    if (!ended) {
        SetCommMask(handle, 0);  // frees a result wait that nobody would end
    }
    ASSERT_TRUE(ended) << "the second wait was never woken";
    EXPECT_TRUE(second.get()) << "the second wait ran out of time before the byte ended it";
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(handle, &overlapped, &transferred, FALSE));
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
}

const HandOverCase kHandOverCases[] = {
    {"FromATimedOutWaiterToAnEventWaiter", true, false, Second::WaitsOnTheEvent},
    {"FromATimedOutWaiterToAResultWaiter", true, false, Second::WaitsForTheResult},
    {"ToAnEventWaiterAsleepBeforeTheIssue", false, true, Second::WaitsOnTheEvent},
    {"ToAnEventWaiterAsleepBeforeTheIssueAfterAnotherGaveUp", true, true, Second::WaitsOnTheEvent},
};

INSTANTIATE_TEST_SUITE_P(Fault, EventWaitHandOver, ::testing::ValuesIn(kHandOverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An event that once carried the port's event wait, waited on for something else: closing the
// port still gives it back at once, so it opens again straight away with its line restored.
TEST_F(OverlappedPort, FaultCloseReleasesThePortWhileItsOldEventIsWaitedOn) {
    Issue();
    pty->Write({'x'});
    ASSERT_EQ(WaitForSingleObject(event, kLongWaitMs), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
    ASSERT_TRUE(ResetEvent(event));
    std::future<DWORD> unrelated =
        std::async(std::launch::async, [this] { return WaitForSingleObject(event, kLongWaitMs); });
    std::this_thread::sleep_for(100ms);  // most likely asleep by now; either way it must not matter
    ASSERT_TRUE(CloseHandle(handle));
    const tcflag_t lineAfter = pty->SlaveTermios().c_lflag;
    handle = OpenPort();
    const DWORD error = GetLastError();
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(unrelated.get(), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "reopen failed with error " << error;
    EXPECT_EQ(lineAfter, lineAtOpen) << "the line was not put back";
}

}  // namespace

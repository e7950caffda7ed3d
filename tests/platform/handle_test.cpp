// Calls on handles that are closed, null, invalid or made up fail cleanly.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/comm_api.h"
#include "pty_port.h"

using namespace commapi;

namespace {

struct Call {
    const char* name;
    std::function<BOOL(HANDLE)> run;
};

std::vector<Call> PortCalls() {
    static DCB dcb{};
    static COMMTIMEOUTS timeouts{};
    static unsigned char buffer[8];
    static DWORD count, mask, errors, modem;
    static COMSTAT status;
    static OVERLAPPED ov;
    return {
        {"SetupComm", [](HANDLE h) { return SetupComm(h, 4096, 4096); }},
        {"GetCommState", [](HANDLE h) { return GetCommState(h, &dcb); }},
        {"SetCommState", [](HANDLE h) { return SetCommState(h, &dcb); }},
        {"GetCommTimeouts", [](HANDLE h) { return GetCommTimeouts(h, &timeouts); }},
        {"SetCommTimeouts", [](HANDLE h) { return SetCommTimeouts(h, &timeouts); }},
        {"PurgeComm", [](HANDLE h) { return PurgeComm(h, PURGE_RXCLEAR); }},
        {"ReadFile", [](HANDLE h) { return ReadFile(h, buffer, sizeof buffer, &count, nullptr); }},
        {"WriteFile",
         [](HANDLE h) { return WriteFile(h, buffer, sizeof buffer, &count, nullptr); }},
        {"ReadFileOverlapped", [](HANDLE h) { return ReadFile(h, buffer, 1, &count, &ov); }},
        {"GetOverlappedResult", [](HANDLE h) { return GetOverlappedResult(h, &ov, &count, TRUE); }},
        {"SetCommMask", [](HANDLE h) { return SetCommMask(h, EV_RXCHAR); }},
        {"WaitCommEvent", [](HANDLE h) { return WaitCommEvent(h, &mask, nullptr); }},
        {"ClearCommError", [](HANDLE h) { return ClearCommError(h, &errors, &status); }},
        {"EscapeCommFunction", [](HANDLE h) { return EscapeCommFunction(h, SETDTR); }},
        {"GetCommModemStatus", [](HANDLE h) { return GetCommModemStatus(h, &modem); }},
        {"SetEvent", [](HANDLE h) { return SetEvent(h); }},
        {"CloseHandle", [](HANDLE h) { return CloseHandle(h); }},
    };
}

void ExpectAllFail(HANDLE handle, const std::string& what) {
    for (const Call& call : PortCalls()) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(call.run(handle)) << call.name << " on " << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << call.name << " on " << what;
    }
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << what;
}

TEST(Handles, NullInvalidAndMadeUpHandlesFail) {
    ExpectAllFail(nullptr, "null");
    ExpectAllFail(INVALID_HANDLE_VALUE, "INVALID_HANDLE_VALUE");
    ExpectAllFail(reinterpret_cast<HANDLE>(0x1234), "made-up value");
    int local = 0;
    ExpectAllFail(&local, "pointer to something else");
}

TEST(Handles, ClosedPortHandleFails) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    HANDLE handle =
        CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(handle));
    ExpectAllFail(handle, "closed port");
}

TEST(Handles, ClosedEventHandleFailsAndEventsAreNotPorts) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DCB dcb{};
    EXPECT_FALSE(GetCommState(event, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ASSERT_TRUE(CloseHandle(event));
    ExpectAllFail(event, "closed event");
}

TEST(Handles, ReopenedPortNeverReusesAClosedHandle) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    const auto open = [] {
        return CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    };
    HANDLE first = open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = open();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

struct EventCase {
    BOOL manualReset;
    BOOL initialState;
};

class Events : public ::testing::TestWithParam<EventCase> {};

TEST_P(Events, SignalAndResetFollowTheKind) {
    const EventCase c = GetParam();
    HANDLE event = CreateEventA(nullptr, c.manualReset, c.initialState, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.initialState ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A manual-reset event stays signalled; an auto-reset one was consumed by the wait.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Events,
                         ::testing::Values(EventCase{TRUE, FALSE}, EventCase{TRUE, TRUE},
                                           EventCase{FALSE, FALSE}, EventCase{FALSE, TRUE}),
                         [](const auto& info) {
                             return std::string(info.param.manualReset ? "Manual" : "Auto") +
                                    (info.param.initialState ? "Signalled" : "Unsignalled");
                         });

}  // namespace

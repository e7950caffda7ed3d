// Calls on handles that are closed, null, invalid or made up fail cleanly.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm_api.h"
#include "pty_port.h"

using namespace commapi;

namespace {

// Throws the comm calls at handles that are null, invented, closed or of the wrong kind and
// expects a clean failure with ERROR_INVALID_HANDLE. A table turns each call into a function of
// the handle alone, and one helper runs that whole table, plus a wait, over the handle a test
// supplies. Other tests close handles from another thread, during a wait or between uses of their
// neighbours, to show that a stale value stays dead and never reaches a different object. The last
// group checks how manual-reset and auto-reset events answer waits.
struct Call {
    const char* name;
    std::function<BOOL(HANDLE)> run;
};

// The lambdas outlive this function, so the arguments they point at are static; that also lets
// them be used without a capture. CloseHandle stands last, so its outcome cannot influence the
// rows before it.
std::vector<Call> PortCalls() {
    static DCB dcb{};
    static COMMTIMEOUTS timeouts{};
    static unsigned char buffer[8];
    static DWORD count, mask, errors, modem;
    static COMSTAT status;
    // The overlapped rows share this one zeroed structure. Their expected failure rests on the
    // handle being rejected, not on what the structure holds.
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

// Share mode 0 and no FILE_FLAG_OVERLAPPED give a plain synchronous handle. Failure is
// INVALID_HANDLE_VALUE, whereas event creation reports failure as null, so the callers compare
// against different values.
HANDLE OpenCom3() {
    return CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Pass only handles that must already be dead: the table includes SetEvent and CloseHandle, which
// would act on a live one.
void ExpectAllFail(HANDLE handle, const std::string& what) {
    for (const Call& call : PortCalls()) {
        // Every row expects the same error code, so without this reset the code left by the
        // previous row would satisfy the next check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(call.run(handle)) << call.name << " on " << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << call.name << " on " << what;
    }
    // The wait is kept out of the table because it returns a DWORD status, not a BOOL. A time-out
    // of 0 keeps it from blocking.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << what;
}

TEST(Handles, NullInvalidAndMadeUpHandlesFail) {
    ExpectAllFail(nullptr, "null");
    ExpectAllFail(INVALID_HANDLE_VALUE, "INVALID_HANDLE_VALUE");
    // Nothing is expected to be mapped at such an address, so a handle has to be looked up as a
    // value; following it as a pointer would crash.
    ExpectAllFail(reinterpret_cast<HANDLE>(0x1234), "made-up value");
    int local = 0;
    // Here the address is readable memory, so following it would not crash but would treat an int
    // as a handle object. The lookup must still say no.
    ExpectAllFail(&local, "pointer to something else");
}

TEST(Handles, ClosedPortHandleFails) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    HANDLE handle = OpenCom3();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(handle));
    ExpectAllFail(handle, "closed port");
}

TEST(Handles, ClosedEventHandleFailsAndEventsAreNotPorts) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DCB dcb{};
    // The event is open at this point: a valid handle of the wrong kind gets the same error from a
    // port call as a dead one.
    EXPECT_FALSE(GetCommState(event, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ASSERT_TRUE(CloseHandle(event));
    ExpectAllFail(event, "closed event");
}

TEST(Handles, ReopenedPortNeverReusesAClosedHandle) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    HANDLE first = OpenCom3();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = OpenCom3();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // If the value were recycled, a late close through the old handle would shut the new port. The
    // failed close of first and the successful close of second below show that the two stay
    // separate.
    EXPECT_NE(first, second);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

// A close by another thread ends the handles for this thread too, though it used them just
// before, and frees what they held at once.
TEST(Handles, HandlesAThreadUsedFailOnceAnotherThreadClosesThem) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    HANDLE port = OpenCom3();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    HANDLE event = CreateWaitableEventA();
    ASSERT_NE(event, nullptr);
    DCB dcb{};
    // These two calls make this thread use both handles before the other thread closes them, so
    // anything remembered per thread about a handle would be stale by the time of the checks.
    ASSERT_TRUE(GetCommState(port, &dcb));
    ASSERT_TRUE(SetEvent(event));
    // The descriptor number has to be fetched while the event is open; afterwards it is the only
    // way to see whether the resource itself was released.
    const auto descriptor = static_cast<int>(GetEventWaitHandle(event));
    ASSERT_GE(descriptor, 0);

    // Joining at once puts both closes before all the checks below, so none of them races with the
    // other thread.
    std::thread([&] {
        EXPECT_TRUE(CloseHandle(port));
        EXPECT_TRUE(CloseHandle(event));
    }).join();

    // fcntl sets errno only on failure, so it is cleared first. The check also comes before the
    // port is reopened, because a new file could take the freed number and make it look open.
    errno = 0;
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the closed event's descriptor is still open";
    EXPECT_EQ(errno, EBADF);
    ExpectAllFail(port, "port closed by another thread");
    ExpectAllFail(event, "event closed by another thread");
    // The device went with the close too.
    HANDLE again = OpenCom3();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
}

// A handle closed while a wait in another thread still holds its event: the object lives on,
// but the handle is gone for everyone, also for a thread that used it just before.
TEST(Handles, HandleClosedWhileItsObjectIsStillHeldFails) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // The event was created unsignalled, so this changes no state; it serves as this thread's own
    // use of the handle before the close.
    ASSERT_TRUE(ResetEvent(event));
    std::thread waiter([event] { WaitForSingleObject(event, 300); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it start waiting
    // The close comes about 50 ms into a wait of 300 ms, which leaves roughly 250 ms in which the
    // waiter still holds the object while the checks below run.
    ASSERT_TRUE(CloseHandle(event));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    waiter.join();
}

// Many handles in turn, some closed on the way: each call reaches its own object or fails,
// never another handle's.
TEST(Handles, ManyHandlesInTurnEachReachTheirOwnObject) {
    constexpr int kEvents = 11;
    std::vector<HANDLE> events;
    for (int i = 0; i < kEvents; ++i) {
        events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ASSERT_NE(events.back(), nullptr);
    }
    std::vector<bool> open(kEvents, true);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kEvents; ++i) {
            if (open[i]) {
                // The parity flips each round, so a state left over from the round before would
                // show: event 4 is reset in round 0 (4 is even) and set in round 1 (5 is odd).
                ASSERT_TRUE((i + round) % 2 ? SetEvent(events[i]) : ResetEvent(events[i]));
            }
        }
        // Waiting from last to first makes the order of lookups differ from the order in which the
        // events were set.
        for (int i = kEvents - 1; i >= 0; --i) {
            // In round 1, event 0 is already closed and gives WAIT_FAILED, event 2 sums to 3 and
            // is signalled, and event 3 sums to 4 and times out.
            const DWORD expected = !open[i]               ? WAIT_FAILED
                                   : (i + round) % 2 != 0 ? WAIT_OBJECT_0
                                                          : WAIT_TIMEOUT;
            EXPECT_EQ(WaitForSingleObject(events[i], 0), expected)
                << "event " << i << " in round " << round;
        }
        // The four rounds close events 0, 3, 6 and 9. They must be distinct, since closing one
        // twice would trip the assertion below.
        const int closing = (round * 3) % kEvents;
        ASSERT_TRUE(CloseHandle(events[closing]));
        open[closing] = false;
    }
    for (int i = 0; i < kEvents; ++i) {
        // Closing everything again tells the two groups apart: the four closed earlier return
        // FALSE, the other seven TRUE.
        EXPECT_EQ(CloseHandle(events[i]), open[i] ? TRUE : FALSE) << "event " << i;
    }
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
    // For an auto-reset event that starts signalled, this wait already uses up the signal, so the
    // next success can come only from the SetEvent that follows.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.initialState ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A manual-reset event stays signalled; an auto-reset one was consumed by the wait.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    // An auto-reset event is already unsignalled here, so the reset must succeed on it too, while
    // a manual-reset one really needs it.
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Events,
                         ::testing::Values(EventCase{TRUE, FALSE}, EventCase{TRUE, TRUE},
                                           EventCase{FALSE, FALSE}, EventCase{FALSE, TRUE}),
                         [](const auto& info) {
                             // The case {TRUE, FALSE} becomes "ManualUnsignalled"; the two flags
                             // give four distinct names, as the test framework requires.
                             return std::string(info.param.manualReset ? "Manual" : "Auto") +
                                    (info.param.initialState ? "Signalled" : "Unsignalled");
                         });

}  // namespace

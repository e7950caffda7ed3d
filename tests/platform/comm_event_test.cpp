// WaitCommEvent: woken by received bytes, by a new mask, and never stuck on a dead line.

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform_fixture.h"

using namespace commapi;

namespace {

// The port is opened for overlapped use, yet a wait given no OVERLAPPED still blocks its caller;
// the tests use both kinds on the same handle.
class CommEvents : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Open(FILE_FLAG_OVERLAPPED);
    }

    // The error is stored with the result because GetLastError belongs to the calling thread: the
    // test's own thread could not read the waiter's error afterwards.
    struct Outcome {
        BOOL ok;
        DWORD mask;
        DWORD error;
    };

    // The thread reads m_handle itself, so a test must leave that member alone until the wait has
    // returned. The future's destructor joins the thread, so the wait must also be ended before
    // the future goes away.
    std::future<Outcome> WaitInThread() {
        return std::async(std::launch::async, [this] {
            // Neither 0 nor EV_RXCHAR, so a mask that was never written shows up.
            DWORD mask = 0xDEAD;
            const BOOL ok = WaitCommEvent(m_handle, &mask, nullptr);
            return Outcome{ok, mask, ok ? ERROR_SUCCESS : GetLastError()};
        });
    }

    // An overlapped wait for received bytes; its event closes with it.
    struct PendingWait {
        // Manual reset, so the event stays set after a wait has seen it and can be looked at
        // again.
        PendingWait() { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
        ~PendingWait() { CloseHandle(ov.hEvent); }
        // The pending call writes to this ov and this mask later, so they must stay where they are
        // until it completes; a copy would also close the event twice.
        PendingWait(const PendingWait&) = delete;
        PendingWait& operator=(const PendingWait&) = delete;
        OVERLAPPED ov{};
        DWORD mask = 0xDEAD;
    };

    // Call it before anything is written to the line, since the wait has to be left pending. A
    // failed ASSERT returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void StartPendingWait(PendingWait& wait) {
        ASSERT_NE(wait.ov.hEvent, nullptr);
        ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
        ASSERT_FALSE(WaitCommEvent(m_handle, &wait.mask, &wait.ov));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
};

TEST_F(CommEvents, ReceivedByteEndsTheWait) {
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    std::future<Outcome> waiter = WaitInThread();
    // Shows that the wait has not returned without input. Should the thread be slow to reach the
    // call, the byte is already there and ends the wait just the same.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    m_pty->Write(Bytes("!"));
    const Outcome outcome = waiter.get();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.mask, EV_RXCHAR);
}

TEST_F(CommEvents, BytesAlreadyWaitingEndTheWaitAtOnce) {
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    m_pty->Write(Bytes("early"));
    // All five bytes must have arrived first, or the call could block and be woken instead of
    // finding them.
    WaitForInput(5);
    DWORD mask = 0;
    EXPECT_TRUE(WaitCommEvent(m_handle, &mask, nullptr));
    EXPECT_EQ(mask, EV_RXCHAR);
}

TEST_F(CommEvents, NewMaskFromAnotherThreadEndsTheWait) {
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    std::future<Outcome> waiter = WaitInThread();
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(SetCommMask(m_handle, 0));
    const Outcome outcome = waiter.get();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.mask, 0u);
}

TEST_F(CommEvents, MaskAlreadyZeroReturnsAtOnce) {
    // Set first, so that the zero below is a mask switched off and not one that was never set.
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    ASSERT_TRUE(SetCommMask(m_handle, 0));
    DWORD mask = 0xDEAD;
    EXPECT_TRUE(WaitCommEvent(m_handle, &mask, nullptr));
    EXPECT_EQ(mask, 0u);
}

TEST_F(CommEvents, MaskCycleRacesNeverLeaveAWaiterStuck) {
    // The reader's loop and a closer's SetCommMask(0), many times over.
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
        std::future<Outcome> waiter = WaitInThread();
        // Nothing holds this back until the waiter blocks, so it may land before, during or after
        // the start of the call. Each order must give success and an empty mask; a lost wake-up
        // shows as a hang in get().
        ASSERT_TRUE(SetCommMask(m_handle, 0));
        const Outcome outcome = waiter.get();
        ASSERT_TRUE(outcome.ok);
        ASSERT_EQ(outcome.mask, 0u);
    }
}

TEST_F(CommEvents, HangUpFailsTheWaitEveryTimeWithoutBlocking) {
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    std::future<Outcome> waiter = WaitInThread();
    m_pty->Close();
    const Outcome outcome = waiter.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, ERROR_GEN_FAILURE);
    DWORD mask = 0;
    EXPECT_FALSE(WaitCommEvent(m_handle, &mask, nullptr));  // and again, not stuck
    EXPECT_EQ(mask, 0u);
}

TEST_F(CommEvents, ClosingThePortEndsAWait) {
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    std::future<Outcome> waiter = WaitInThread();
    AwaitBlockedCall(linux_detail::kEventLane);  // a close before the call would find no port
    ASSERT_TRUE(CloseHandle(m_handle));
    const Outcome outcome = waiter.get();
    // Only now, because the waiting thread reads m_handle; the handle is closed and must not be
    // used again.
    m_handle = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, ERROR_OPERATION_ABORTED);
}

TEST_F(CommEvents, OverlappedWaitCompletesThroughItsEvent) {
    PendingWait wait;
    ASSERT_NO_FATAL_FAILURE(StartPendingWait(wait));
    OVERLAPPED& ov = wait.ov;
    m_pty->Write(Bytes("x"));
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, INFINITE), WAIT_OBJECT_0);
    DWORD unused = 0;
    EXPECT_TRUE(GetOverlappedResult(m_handle, &ov, &unused, FALSE));
    EXPECT_EQ(wait.mask, EV_RXCHAR);
}

// How the reader's overlapped wait ends when a close sets the mask to 0, whenever that comes.
enum class MaskOff { BeforeTheCall, RightAfterTheCall, WhileTheWaitBlocks };

struct MaskOffCase {
    const char* name;
    MaskOff when;
    int rounds;  // the race right after the call is tried many times over
};

// Takes WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class OverlappedWaitMaskOff : public CommEvents,
                              public ::testing::WithParamInterface<MaskOffCase> {};

TEST_P(OverlappedWaitMaskOff, CompletesWithSuccessAndAnEmptyMask) {
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ov.hEvent, nullptr);
    const MaskOff when = GetParam().when;
    // The rounds share one OVERLAPPED. Its event is still set from the round before, so each new
    // wait has to unset it; otherwise the wait at the end of the round would return early and find
    // 0xDEAD in the mask.
    for (int round = 0; round < GetParam().rounds; ++round) {
        ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
        if (when == MaskOff::BeforeTheCall) {
            ASSERT_TRUE(SetCommMask(m_handle, 0));
        }
        DWORD mask = 0xDEAD;
        const BOOL done = WaitCommEvent(m_handle, &mask, &ov);
        // Finishing at once and staying pending are both accepted; the checks below hold for
        // either.
        ASSERT_TRUE(done || GetLastError() == ERROR_IO_PENDING) << "error " << GetLastError();
        std::future<BOOL> blocked;
        if (when == MaskOff::WhileTheWaitBlocks) {
            // The wait blocks in the thread that waits for its result.
            blocked = std::async(std::launch::async, [&] {
                DWORD unused = 0;
                return GetOverlappedResult(m_handle, &ov, &unused, TRUE);
            });
            // Without this the mask could be cleared before the thread blocks, which is the
            // RightAfterTheCall case.
            AwaitBlockedCall(linux_detail::kEventLane);
        }
        if (when != MaskOff::BeforeTheCall) {
            ASSERT_TRUE(SetCommMask(m_handle, 0));
        }
        // Only the blocking case has a thread to collect; it uses ov by reference and must be done
        // before the next round.
        if (blocked.valid()) {
            EXPECT_TRUE(blocked.get());
        }
        // The mask is written before the record completes.
        ASSERT_EQ(WaitForSingleObject(ov.hEvent, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(mask, 0u) << "round " << round;
        DWORD unused = 0;
        ASSERT_TRUE(GetOverlappedResult(m_handle, &ov, &unused, FALSE)) << "round " << round;
    }
    CloseHandle(ov.hEvent);
}

// Only the race depends on timing and needs many rounds; the other two have a fixed order.
const MaskOffCase kMaskOffCases[] = {
    {"BeforeTheCall", MaskOff::BeforeTheCall, 1},
    {"RightAfterTheCall", MaskOff::RightAfterTheCall, 200},
    {"WhileTheWaitBlocks", MaskOff::WhileTheWaitBlocks, 1},
};

INSTANTIATE_TEST_SUITE_P(CommEvents, OverlappedWaitMaskOff, ::testing::ValuesIn(kMaskOffCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommEvents, LookWithoutWaitingSeesBytesThatArrivedSinceTheCall) {
    PendingWait wait;
    ASSERT_NO_FATAL_FAILURE(StartPendingWait(wait));
    OVERLAPPED& ov = wait.ov;
    DWORD unused = 0;
    // A look without waiting must neither block nor complete the record: the event stays unset
    // too.
    EXPECT_FALSE(GetOverlappedResult(m_handle, &ov, &unused, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_TIMEOUT);
    m_pty->Write(Bytes("x"));
    // The next look does not wait, so the byte has to be there before it. That look completes the
    // wait and sets the event.
    WaitForInput(1);
    EXPECT_TRUE(GetOverlappedResult(m_handle, &ov, &unused, FALSE));
    EXPECT_EQ(wait.mask, EV_RXCHAR);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
}

// Nobody waits for the pending event wait when the port closes: it still ends, as aborted.
TEST_F(CommEvents, CloseEndsAPendingWaitNobodyWaitsFor) {
    PendingWait wait;
    ASSERT_NO_FATAL_FAILURE(StartPendingWait(wait));
    OVERLAPPED& ov = wait.ov;
    ASSERT_TRUE(CloseHandle(m_handle));
    m_handle = INVALID_HANDLE_VALUE;
    // A timeout of 0 proves that the close itself completed the wait. The status is then read from
    // the record, as the handle can no longer be asked.
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ov.Internal, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(wait.mask, 0u);
}

TEST_F(CommEvents, NullMaskFails) {
    EXPECT_FALSE(WaitCommEvent(m_handle, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

// A write ends only once the driver has sent what it queued. A pty always reports an empty
// output queue, so these tests stand in a scripted queue depth for a slow UART.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/linux/linux_handles.h"
#include "platform_fixture.h"

using namespace commapi;

namespace {

constexpr int kNeverDrains = -1;

// Reports depth bytes queued until it has been looked at drainsAfter times.
struct ScriptedQueue {
    explicit ScriptedQueue(int drains, int queued = 16) : drainsAfter(drains), depth(queued) {}
    int Look() {
        const int seen = looks.fetch_add(1);
        return drainsAfter == kNeverDrains || seen < drainsAfter ? depth : 0;
    }
    const int drainsAfter;
    const int depth;
    std::atomic<int> looks{0};
};

enum class Interrupt { None, Purge, HangUp };

struct DrainCase {
    const char* name;
    int drainsAfter;
    DWORD writeTimeoutMs;  // total constant; 0 is none
    Interrupt interrupt;   // done once the write is waiting for the queue
    BOOL ok;
    DWORD error;    // when !ok
    int queued;     // bytes the queue reports until it drains
    DWORD written;  // when ok: what the write reports as sent
};

class OutputDrain : public PlatformTest {
protected:
    std::shared_ptr<ScriptedQueue> Script(int drainsAfter, int queued = 16) {
        auto queue = std::make_shared<ScriptedQueue>(drainsAfter, queued);
        std::shared_ptr<linux_detail::PortObject> port = linux_detail::FindPort(m_handle);
        EXPECT_NE(port, nullptr);
        if (port) {
            port->outputQueue = [queue](int) { return queue->Look(); };
        }
        return queue;
    }

    static void AwaitFirstLook(const ScriptedQueue& queue) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (queue.looks.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

class SyncDrain : public OutputDrain, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(SyncDrain, WriteEndsAsTheQueueAllows) {
    const DrainCase& c = GetParam();
    Open();
    SetTimeouts(0, 0, 0, 0, c.writeTimeoutMs);
    std::shared_ptr<ScriptedQueue> queue = Script(c.drainsAfter, c.queued);
    std::thread interrupter([&] {
        if (c.interrupt == Interrupt::None) {
            return;
        }
        AwaitFirstLook(*queue);
        if (c.interrupt == Interrupt::Purge) {
            PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
        } else {
            m_pty->Close();
        }
    });
    DWORD written = 99;
    const BOOL ok = WriteFile(m_handle, "stop", 4, &written, nullptr);
    const DWORD error = GetLastError();
    interrupter.join();
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
        // Bytes still queued when the time-out cuts the wait have not been sent; they are
        // handed over all the same and leave later unless a purge drops them.
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(m_pty->Read(4), Bytes("stop"));
    } else {
        EXPECT_EQ(error, c.error);
    }
    if (c.drainsAfter != kNeverDrains) {
        EXPECT_EQ(queue->looks.load(), c.drainsAfter + 1) << "the write ended before the drain";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncDrain,
    ::testing::Values(DrainCase{"EmptyQueue", 0, 0, Interrupt::None, TRUE, 0, 16, 4},
                      DrainCase{"WaitsUntilTheQueueIsEmpty", 3, 0, Interrupt::None, TRUE, 0, 16, 4},
                      DrainCase{"WaitsWithinTheTimeout", 3, 60000, Interrupt::None, TRUE, 0, 16, 4},
                      DrainCase{"TimeoutCountsOnlyWhatLeftTheQueue", kNeverDrains, 20,
                                Interrupt::None, TRUE, 0, 3, 1},
                      DrainCase{"TimeoutWithAllStillQueuedCountsNothing", kNeverDrains, 20,
                                Interrupt::None, TRUE, 0, 16, 0},
                      DrainCase{"PurgeAbortsTheWait", kNeverDrains, 0, Interrupt::Purge, FALSE,
                                ERROR_OPERATION_ABORTED, 16, 0},
                      DrainCase{"HangUpFailsTheWait", kNeverDrains, 0, Interrupt::HangUp, FALSE,
                                ERROR_GEN_FAILURE, 16, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputDrain, OverlappedWriteCompletesOnlyOnceTheQueueIsEmpty) {
    Open(FILE_FLAG_OVERLAPPED);
    std::shared_ptr<ScriptedQueue> queue = Script(3);
    OVERLAPPED ov{};
    DWORD written = 0;
    ASSERT_FALSE(WriteFile(m_handle, "stop", 4, &written, &ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(m_handle, &ov, &written, TRUE));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(queue->looks.load(), 4);
    EXPECT_EQ(m_pty->Read(4), Bytes("stop"));
}

TEST_F(OutputDrain, ClosingThePortAbortsAnOverlappedWriteWaitingForTheQueue) {
    Open(FILE_FLAG_OVERLAPPED);
    std::shared_ptr<ScriptedQueue> queue = Script(kNeverDrains);
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ov.hEvent, nullptr);
    DWORD written = 0;
    ASSERT_FALSE(WriteFile(m_handle, "stop", 4, &written, &ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    AwaitFirstLook(*queue);
    ASSERT_TRUE(CloseHandle(m_handle));
    m_handle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ov.Internal, ERROR_OPERATION_ABORTED);
    CloseHandle(ov.hEvent);
}

}  // namespace

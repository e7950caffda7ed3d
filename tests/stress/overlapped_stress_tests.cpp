// Overlapped operations on one port from many threads at once, at random moments: an event wait
// passed between threads that give up, a read and a write in flight together, and a mask
// change or a close while others wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/comm_api.h"
#include "pty_port.h"
#include "stress_env.h"

using namespace commapi;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kPort = 11;
// Far beyond any step here: a thread still waiting then was never woken.
constexpr auto kStuck = 20s;

class OverlappedStress : public ::testing::Test {
protected:
    void SetUp() override {
        pty = std::make_unique<PtyPort>(dir, kPort);
        event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
    }
    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) {
            SetCommMask(handle, 0);
            CloseHandle(handle);
        }
        CloseHandle(event);
    }
    HANDLE Open() {
        handle = CreateFileA(pty->name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        return handle;
    }
    // Issues an overlapped event wait on the port; false (with a failure) if it did not pend.
    bool Issue(OVERLAPPED& overlapped, DWORD& mask) {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        mask = 0;
        if (WaitCommEvent(handle, &mask, &overlapped)) {
            return true;  // bytes were there already
        }
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        return GetLastError() == ERROR_IO_PENDING;
    }
    // Waits for the record's end the way a thread of the round chose, in slices that may give
    // up and start again; true once it ended.
    bool AwaitEnd(HANDLE port, OVERLAPPED& overlapped, std::mt19937_64& g) {
        const auto giveUp = SteadyClock::now() + kStuck;
        while (SteadyClock::now() < giveUp) {
            DWORD transferred = 0;
            switch (stress::Uniform(g, 0, 2)) {
                case 0:
                    if (WaitForSingleObject(event, stress::Uniform(g, 0, 30)) == WAIT_OBJECT_0) {
                        return true;
                    }
                    break;
                case 1:
                    if (GetOverlappedResult(port, &overlapped, &transferred, FALSE) ||
                        GetLastError() != ERROR_IO_INCOMPLETE) {
                        return true;
                    }
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(stress::Uniform(g, 0, 5)));
                    break;
                default:
                    GetOverlappedResult(port, &overlapped, &transferred, TRUE);
                    return true;
            }
        }
        return false;
    }

    PortsDir dir;
    std::unique_ptr<PtyPort> pty;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
};

// One pending event wait, three threads that wait for it in slices, giving up and starting
// again, and a byte at a random moment: every thread sees the wait end with the byte.
TEST_F(OverlappedStress, EventWaitPassedBetweenThreadsThatGiveUp) {
    STRESS_TRACE();
    ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(handle, EV_RXCHAR));
    std::mt19937_64 g = stress::Generator();
    int rounds = 0;
    for (stress::Clock clock; clock.Running(); ++rounds) {
        OVERLAPPED overlapped{};
        DWORD mask = 0;
        ASSERT_TRUE(Issue(overlapped, mask));
        std::vector<std::future<bool>> waiters;
        for (unsigned i = 0; i < 3; ++i) {
            waiters.push_back(std::async(std::launch::async, [&, seed = g()] {
                std::mt19937_64 mine(seed);
                return AwaitEnd(handle, overlapped, mine);
            }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stress::Uniform(g, 0, 40)));
        pty->Write({static_cast<unsigned char>(rounds)});
        for (std::future<bool>& waiter : waiters) {
            if (waiter.wait_for(kStuck + 5s) != std::future_status::ready) {
                SetCommMask(handle, 0);
            }
            ASSERT_TRUE(waiter.get()) << "round " << rounds << ": a waiter was never woken";
        }
        DWORD transferred = 0;
        ASSERT_TRUE(GetOverlappedResult(handle, &overlapped, &transferred, FALSE));
        EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
        ASSERT_TRUE(PurgeComm(handle, PURGE_RXCLEAR));
    }
    EXPECT_GT(rounds, 0);
}

// A read waiting for bytes and a write in flight at once, each on its own thread, with the
// far end echoing: every byte comes back in order.
TEST_F(OverlappedStress, ReadAndWriteInFlightTogether) {
    STRESS_TRACE();
    ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{0, 0, 5000, 0, 5000};
    ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    std::mt19937_64 g = stress::Generator();
    std::atomic<bool> done{false};
    std::thread echo([&] {
        while (!done.load()) {
            const std::vector<unsigned char> got = pty->Drain(5);
            if (!got.empty()) {
                pty->Write(got);
            }
        }
    });
    HANDLE readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unsigned sent = 0, received = 0;
    for (stress::Clock clock; clock.Running();) {
        const DWORD count = static_cast<DWORD>(stress::Uniform(g, 1, 300));
        std::vector<unsigned char> out(count), in(count);
        for (unsigned char& byte : out) {
            byte = static_cast<unsigned char>(sent++ % 251);
        }
        OVERLAPPED readRecord{};
        readRecord.hEvent = readEvent;
        std::future<DWORD> reader = std::async(std::launch::async, [&] {
            DWORD got = 0;
            if (!ReadFile(handle, in.data(), count, &got, &readRecord) &&
                GetLastError() == ERROR_IO_PENDING) {
                GetOverlappedResult(handle, &readRecord, &got, TRUE);
            }
            return got;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 3000)));
        OVERLAPPED writeRecord{};
        writeRecord.hEvent = writeEvent;
        DWORD written = 0;
        if (!WriteFile(handle, out.data(), count, &written, &writeRecord) &&
            GetLastError() == ERROR_IO_PENDING) {
            ASSERT_EQ(WaitForSingleObject(writeEvent, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
            GetOverlappedResult(handle, &writeRecord, &written, FALSE);
        }
        ASSERT_EQ(written, count);
        const DWORD got = reader.get();
        ASSERT_EQ(got, count) << "the read ended short";
        for (DWORD i = 0; i < got; ++i) {
            ASSERT_EQ(in[i], static_cast<unsigned char>(received++ % 251)) << "byte " << received;
        }
    }
    done = true;
    echo.join();
    CloseHandle(readEvent);
    CloseHandle(writeEvent);
    EXPECT_GT(received, 0u);
}

// Threads wait for a pending event wait; at a random moment the mask changes (the wait ends
// with an empty mask) or the port closes (it ends aborted, and the port opens again at once).
TEST_F(OverlappedStress, MaskChangeOrCloseWhileOthersWait) {
    STRESS_TRACE();
    std::mt19937_64 g = stress::Generator();
    int rounds = 0;
    for (stress::Clock clock; clock.Running(); ++rounds) {
        if (handle == INVALID_HANDLE_VALUE) {
            ASSERT_NE(Open(), INVALID_HANDLE_VALUE)
                << "round " << rounds << ": reopen failed with " << GetLastError();
        }
        ASSERT_TRUE(SetCommMask(handle, EV_RXCHAR));
        OVERLAPPED overlapped{};
        DWORD mask = 0;
        ASSERT_TRUE(Issue(overlapped, mask));
        const bool close = stress::Uniform(g, 0, 1) != 0;
        std::vector<std::future<bool>> waiters;
        for (unsigned i = 0; i < 3; ++i) {
            // On a close only the event tells the end: the handle is gone.
            waiters.push_back(std::async(std::launch::async, [&, seed = g()] {
                std::mt19937_64 mine(seed);
                if (close) {
                    return WaitForSingleObject(event, 20000) == WAIT_OBJECT_0;
                }
                return AwaitEnd(handle, overlapped, mine);
            }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stress::Uniform(g, 0, 20)));
        if (close) {
            ASSERT_TRUE(CloseHandle(handle));
            handle = INVALID_HANDLE_VALUE;
            // Given back at once, whoever still waits on the event.
            ASSERT_NE(Open(), INVALID_HANDLE_VALUE)
                << "round " << rounds << ": reopen after close failed with " << GetLastError();
        } else {
            ASSERT_TRUE(SetCommMask(handle, 0));
        }
        for (std::future<bool>& waiter : waiters) {
            ASSERT_EQ(waiter.wait_for(kStuck + 5s), std::future_status::ready);
            EXPECT_TRUE(waiter.get()) << "round " << rounds;
        }
        const auto status = static_cast<DWORD>(overlapped.Internal);
        EXPECT_EQ(status, close ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS) << "round " << rounds;
        EXPECT_EQ(mask, 0u);
    }
    EXPECT_GT(rounds, 0);
}

}  // namespace

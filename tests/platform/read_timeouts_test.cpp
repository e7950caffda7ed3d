// Synchronous reads under each kind of COMMTIMEOUTS.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform_fixture.h"

using namespace commapi;
using Clock = std::chrono::steady_clock;

namespace {

class ReadTimeouts : public PlatformTest {
protected:
    void SetUp() override {
        // The base class goes first, as it creates the pty that Open needs.
        PlatformTest::SetUp();
        Open();
    }

    // Reads up to 10 bytes; returns what came, with the call's result in m_ok.
    std::string Read(DWORD count = 10) {
        // count must not exceed these 64 bytes.
        char buffer[64] = {};
        DWORD got = 12345;
        m_ok = ReadFile(m_handle, buffer, count, &got, nullptr);
        return std::string(buffer, got);
    }

    // WaitForInput looks at the whole queue, so the queue should be empty beforehand: bytes still
    // unread would count towards the length and end the wait too early.
    void Arrive(const char* text) {
        m_pty->Write(Bytes(text));
        WaitForInput(static_cast<DWORD>(std::strlen(text)));
    }

    BOOL m_ok = FALSE;
};

TEST_F(ReadTimeouts, FullCountReturnsWithoutWaitingForTimeouts) {
    SetTimeouts(0, 0, 0);  // no time-out at all
    Arrive("0123456789");
    EXPECT_EQ(Read(), "0123456789");
    EXPECT_TRUE(m_ok);
}

// Three of the seven bytes are there at the start and the rest come 50 ms later. With all
// time-outs at zero, the read must sit through the gap and not return "abc".
TEST_F(ReadTimeouts, NoTimeoutsBlockUntilTheCountArrives) {
    SetTimeouts(0, 0, 0);
    Arrive("abc");
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty->Write(Bytes("defg"));
    });
    EXPECT_EQ(Read(7), "abcdefg");
    EXPECT_TRUE(m_ok);
    late.join();
}

TEST_F(ReadTimeouts, MaxIntervalAloneReturnsAtOnceWithWhatIsThere) {
    SetTimeouts(MAXDWORD, 0, 0);
    // Finding nothing is a success with zero bytes, not an error.
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(m_ok);
    Arrive("xyz");
    EXPECT_EQ(Read(), "xyz");
    EXPECT_TRUE(m_ok);
}

TEST_F(ReadTimeouts, FirstByteModeReturnsAsSoonAsAnyByteIsThere) {
    // MAXDWORD as both interval and multiplier selects a mode of its own: the read ends with the
    // first bytes it finds, and the constant limits the wait for them.
    SetTimeouts(MAXDWORD, MAXDWORD, 60000);
    Arrive("hi");
    EXPECT_EQ(Read(), "hi");
    EXPECT_TRUE(m_ok);

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty->Write(Bytes("q"));
    });
    EXPECT_EQ(Read(), "q");  // long before the 60 s constant
    EXPECT_TRUE(m_ok);
    late.join();
}

TEST_F(ReadTimeouts, FirstByteModeGivesUpAfterTheConstant) {
    SetTimeouts(MAXDWORD, MAXDWORD, 50);
    const auto start = Clock::now();
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(m_ok);
    // Only the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(ReadTimeouts, IntervalEndsAReadAfterTheLastByte) {
    SetTimeouts(30, 0, 0);  // no total: only the gap after a byte ends the read
    Arrive("abcd");
    EXPECT_EQ(Read(), "abcd");
    EXPECT_TRUE(m_ok);
}

// The first byte comes after 100 ms, five times the interval. An interval counted from the start
// of the call would end the read empty at 20 ms. Once "late" is in, the 20 ms gap ends the read
// far ahead of the 60 s total.
TEST_F(ReadTimeouts, IntervalTimerStartsOnlyWithTheFirstByte) {
    SetTimeouts(20, 0, 60000);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_pty->Write(Bytes("late"));
    });
    EXPECT_EQ(Read(), "late");
    EXPECT_TRUE(m_ok);
    late.join();
}

// The total is worked out from the 10 bytes asked for, not the 3 that came, which would give only
// 80 ms. The interval of 0 keeps the pause after "abc" from ending the read.
TEST_F(ReadTimeouts, TotalTimeoutCutsTheReadShortButSucceeds) {
    SetTimeouts(0, 10, 50);  // 10 ms a byte plus 50: 150 ms for 10 bytes
    Arrive("abc");
    const auto start = Clock::now();
    EXPECT_EQ(Read(), "abc");
    EXPECT_TRUE(m_ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(ReadTimeouts, TotalTimeoutWithNothingGivesZero) {
    SetTimeouts(0, 0, 40);
    const auto start = Clock::now();
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(m_ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
}

// At one signal every 2 ms, about twenty interrupt a 40 ms wait. If each began the full wait anew,
// it would never run out, so the read must keep to the time that is left.
TEST_F(ReadTimeouts, SignalsComingFasterThanTheTimeoutDoNotStretchIt) {
    SetTimeouts(0, 0, 40);
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR2, &quiet, &old), 0);  // no SA_RESTART: the wait sees EINTR
    // Taken here because this thread does the reading; inside the lambda, pthread_self would name
    // the signaller.
    const pthread_t reader = pthread_self();
    std::atomic<bool> readDone{false};
    bool gaveUp = false;
    std::thread signaller([&] {
        // Bounded far beyond the 40 ms, so the test ends even if the read would not.
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (!readDone.load()) {
            if (Clock::now() > giveUp) {
                gaveUp = true;
                return;
            }
            pthread_kill(reader, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(Read(), "");
    readDone = true;
    // The join comes before the old handler is put back, since a late SIGUSR2 under the default
    // action would end the process. It also makes the plain bool gaveUp ready to read.
    signaller.join();
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_TRUE(m_ok);
    EXPECT_FALSE(gaveUp) << "the read outlasted ten seconds of signals";
}

// A count of zero is already met, so the read must not wait even though no time-out would ever end
// it.
TEST_F(ReadTimeouts, ZeroCountReturnsAtOnce) {
    SetTimeouts(0, 0, 0);
    EXPECT_EQ(Read(0), "");
    EXPECT_TRUE(m_ok);
}

TEST_F(ReadTimeouts, PurgeClearsWhatWasReceived) {
    SetTimeouts(MAXDWORD, 0, 0);
    Arrive("stale");
    ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR));
    EXPECT_EQ(Read(), "");
    Arrive("fresh");
    EXPECT_EQ(Read(), "fresh");
    // A bit that is none of the purge flags is refused, not ignored.
    EXPECT_FALSE(PurgeComm(m_handle, 0x10));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ReadTimeouts, PurgeAbortEndsABlockedReadInAnotherThread) {
    SetTimeouts(0, 0, 0);
    std::thread purger([&] {
        AwaitBlockedCall(linux_detail::kReadLane);  // a purge ends only a read under way
        PurgeComm(m_handle, PURGE_RXABORT);
    });
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(m_ok);
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    purger.join();
}

TEST_F(ReadTimeouts, HangUpFailsABlockedReadInsteadOfHanging) {
    SetTimeouts(0, 0, 0);
    std::thread puller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty->Close();
    });
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(m_ok);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    puller.join();
    // After a hang-up the port stays failed: a later read must also return with an error, not
    // block.
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(m_ok);
}

}  // namespace

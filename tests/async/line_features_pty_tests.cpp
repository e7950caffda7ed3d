// Flow control, break and the event-loop wait handle on pseudo-terminals: the flow flags as the
// far end sees them, XON/XOFF really pausing output, and the wait handle in both modes.

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "comms.h"
#include "pty_port.h"

namespace {

using namespace std::chrono_literals;

constexpr int kComNumber = 13;

// The revents of one poll for input, 0 when the time ran out.
short PollIn(std::intptr_t fd, int timeoutMs) {
    pollfd entry{static_cast<int>(fd), POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0 ? entry.revents : 0;
}

std::string ReadText(CComms& port, unsigned long count) {
    std::string out(count, '\0');
    unsigned long got = 0;
    port.Read(reinterpret_cast<unsigned char*>(out.data()), count, got);
    out.resize(got);
    return out;
}

int WriteText(CComms& port, const std::string& text) {
    return port.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Flow control as the far end of the line sees it.

struct FlowCase {
    const char* name;
    int mode;
    tcflag_t cflag;  // of CRTSCTS
    tcflag_t iflag;  // of IXON | IXOFF
};

void PrintTo(const FlowCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr FlowCase kNoFlow{"None", COMMS_FLOW_NONE, 0, 0};

testing::AssertionResult LineShows(const termios& tio, const FlowCase& c) {
    const tcflag_t cflag = tio.c_cflag & CRTSCTS;
    const tcflag_t iflag = tio.c_iflag & (IXON | IXOFF);
    if (cflag == c.cflag && iflag == c.iflag) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "CRTSCTS " << (cflag != 0) << ", IXON " << ((iflag & IXON) != 0) << ", IXOFF "
           << ((iflag & IXOFF) != 0) << " where " << c.name << " was expected";
}

class PtyFlow : public ::testing::TestWithParam<FlowCase> {
protected:
    PortsDir dir;
    PtyPort pty{dir, kComNumber};
};

TEST_P(PtyFlow, KeptByEveryReconfiguration) {
    const FlowCase c = GetParam();
    CComms port;
    ASSERT_EQ(port.SetFlowControl(c.mode), CERR_NONE);
    char mode[] = "COM13: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(port.SetCommPort(mode), CERR_NONE);
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), c)) << "after the open";
    ASSERT_EQ(port.ChangeBaudRate(9600), CERR_NONE);
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), c)) << "after ChangeBaudRate";

    // Closing puts the line back as the open found it; the next open sets the mode again.
    port.Deinstall();
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), kNoFlow)) << "after the close";
    ASSERT_EQ(port.InitializePort(), CERR_NONE);
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), c)) << "after a reopen";

    port.Deinstall();
    ASSERT_EQ(port.SetAsyncMode(), CERR_NONE);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), c)) << "after an asynchronous open";

    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_NONE), CERR_NONE);
    EXPECT_TRUE(LineShows(pty.SlaveTermios(), kNoFlow)) << "once turned off";
}

INSTANTIATE_TEST_SUITE_P(Modes, PtyFlow,
                         ::testing::Values(FlowCase{"RtsCts", COMMS_FLOW_RTS_CTS, CRTSCTS, 0},
                                           FlowCase{"XonXoff", COMMS_FLOW_XON_XOFF, 0,
                                                    IXON | IXOFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyXonXoff, XoffFromTheFarEndPausesOutputUntilXon) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port;
    port.CurrPort(kComNumber - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_XON_XOFF), CERR_NONE);
    commapi::COMMTIMEOUTS timeouts{0, 0, 2000, 0, 200};
    ASSERT_EQ(port.SetTimeOut(&timeouts), CERR_NONE);

    // The byte behind XOFF can only be read once XOFF has been taken, and XOFF is no data.
    pty.Write({0x13, 'a'});
    EXPECT_EQ(ReadText(port, 1), "a");
    EXPECT_EQ(WriteText(port, "held"), CERR_WRITE_NONE);
    EXPECT_TRUE(pty.Drain(100).empty());

    pty.Write({0x11, 'b'});
    EXPECT_EQ(ReadText(port, 1), "b");
    EXPECT_EQ(WriteText(port, "free"), CERR_NONE);
    const std::vector<unsigned char> got = pty.Read(4);
    EXPECT_EQ(std::string(got.begin(), got.end()), "free");

    // Without flow control the two bytes are plain data.
    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_NONE), CERR_NONE);
    pty.Write({0x13, 0x11});
    EXPECT_EQ(ReadText(port, 2), "\x13\x11");
}

TEST(PtyBreak, AcceptedOnAnOpenPortWhichGoesOnWorking) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port;
    port.CurrPort(kComNumber - 1);
    EXPECT_EQ(port.SetBreak(), CERR_NOT_OPEN);
    EXPECT_EQ(port.ClearBreak(), CERR_NOT_OPEN);
    EXPECT_EQ(port.SendBreak(1), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsInitialized(), 0);

    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // A pseudo-terminal takes a break and sends nothing for it.
    EXPECT_EQ(port.SetBreak(), CERR_NONE);
    EXPECT_EQ(port.ClearBreak(), CERR_NONE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.SendBreak(30), CERR_NONE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_TRUE(pty.Drain(50).empty());
    EXPECT_EQ(WriteText(port, "k"), CERR_NONE);
    EXPECT_EQ(pty.Read(1), std::vector<unsigned char>{'k'});
}

// The wait handle.

// Opens the port on the test's pty: no wait handle before, a valid one after.
void OpenWithWaitHandle(CComms& port, std::intptr_t& fd) {
    port.CurrPort(kComNumber - 1);
    EXPECT_EQ(port.GetWaitHandle(), -1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    fd = port.GetWaitHandle();
    ASSERT_GE(fd, 0);
}

TEST(PtyWaitHandle, SynchronousModeWaitsOnTheDevice) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port;
    std::intptr_t fd = -1;
    ASSERT_NO_FATAL_FAILURE(OpenWithWaitHandle(port, fd));
    EXPECT_EQ(port.GetWaitHandle(), fd);

    EXPECT_EQ(PollIn(fd, 50), 0);
    pty.Write({'a', 'b', 'c'});
    EXPECT_NE(PollIn(fd, 5000) & POLLIN, 0);
    EXPECT_EQ(ReadText(port, 2), "ab");
    EXPECT_NE(PollIn(fd, 0) & POLLIN, 0);
    EXPECT_EQ(ReadText(port, 1), "c");
    EXPECT_EQ(PollIn(fd, 50), 0);
}

// Once the reader is past its start delay, bytes from the far end reach the ring: a probe byte
// is sent every 20 ms until the handle shows one, then the ring is emptied.
testing::AssertionResult ReaderRunning(CComms& port, PtyPort& pty, std::intptr_t fd) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while ((PollIn(fd, 20) & POLLIN) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return testing::AssertionFailure() << "no byte reached the ring";
        }
        pty.Write({'P'});
    }
    port.SetAsyncTimeOut(100);
    while (!ReadText(port, 64).empty()) {
    }
    port.SetAsyncTimeOut(0);
    return testing::AssertionSuccess();
}

// Waits until the ring holds count bytes, so that a test never reads half of a chunk.
bool RingHolds(CComms& port, unsigned long count) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (port.BytesInReceiveBuffer() < count) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(PtyWaitHandle, AsynchronousModeFollowsTheRing) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port(1);
    std::intptr_t fd = -1;
    ASSERT_NO_FATAL_FAILURE(OpenWithWaitHandle(port, fd));
    ASSERT_TRUE(ReaderRunning(port, pty, fd));
    EXPECT_EQ(PollIn(fd, 50), 0);

    pty.Write({'h', 'e', 'l', 'l', 'o'});
    EXPECT_NE(PollIn(fd, 5000) & POLLIN, 0);
    ASSERT_TRUE(RingHolds(port, 5));
    EXPECT_EQ(ReadText(port, 3), "hel");
    EXPECT_NE(PollIn(fd, 0) & POLLIN, 0);
    EXPECT_EQ(ReadText(port, 8), "lo");
    EXPECT_EQ(PollIn(fd, 50), 0);

    pty.Write({'x'});
    EXPECT_NE(PollIn(fd, 5000) & POLLIN, 0);
    port.FlushReceiveBuffer();
    EXPECT_EQ(PollIn(fd, 0), 0);
    EXPECT_EQ(port.GetWaitHandle(), fd);
}

class PtyWaitHandleClose : public ::testing::TestWithParam<int> {};

TEST_P(PtyWaitHandleClose, DeinstallEndsAPollInProgress) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port(GetParam());
    std::intptr_t fd = -1;
    ASSERT_NO_FATAL_FAILURE(OpenWithWaitHandle(port, fd));
    std::atomic<int> polled{-2};
    std::atomic<bool> started{false};
    std::thread poller([&] {
        pollfd entry{static_cast<int>(fd), POLLIN, 0};
        started = true;
        // Far longer than any close takes: a poll still waiting when that ends shows a close
        // that did not wake it.
        polled = poll(&entry, 1, 30000);
    });
    while (!started) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(100ms);  // most likely asleep in poll by now
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    poller.join();
    EXPECT_EQ(polled, 1);
    unsigned char byte = 0;
    unsigned long got = 0;
    EXPECT_EQ(port.Read(&byte, 1, got), CERR_NOT_OPEN);
    EXPECT_EQ(port.GetWaitHandle(), -1);
}

INSTANTIATE_TEST_SUITE_P(Modes, PtyWaitHandleClose, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param ? "Asynchronous" : "Synchronous");
});

}  // namespace

#include "robot_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "pty_port.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

const Bytes kStop{0xBC};

// A port number no built-in name reaches and the tests never map.
constexpr int kMissingPort = 200;

// The slave side was closed by whoever held it: the master then reports a hang-up.
bool SlaveClosed(const PtyPort& pty) {
    pollfd p{pty.master(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// One link connected to COM255 for the whole suite, so the one-second connect is paid once.
struct SharedLink {
    PortsDir dir;
    PtyPort pty{dir, 255};
    CRobotLink link;
    int connectResult = -1;
    std::chrono::milliseconds connectTime{0};
    Bytes bytesAfterConnect;
    termios line{};

    SharedLink() {
        const auto start = Clock::now();
        connectResult = link.Connect(255);
        connectTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        bytesAfterConnect = pty.Read(3);
        const Bytes extra = pty.Drain(100);
        bytesAfterConnect.insert(bytesAfterConnect.end(), extra.begin(), extra.end());
        line = pty.SlaveTermios();
    }
};

// Created on first use and kept for the rest of the run, across all suites below.
SharedLink& Shared() {
    static const std::unique_ptr<SharedLink> shared = std::make_unique<SharedLink>();
    return *shared;
}

class ConnectedLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Shared().connectResult, LINK_OK);
        pty().Drain(20);
    }

    static CRobotLink& link() { return Shared().link; }
    static PtyPort& pty() { return Shared().pty; }

    // Proves nothing was written since the last drain without waiting for silence: the next
    // byte on the wire must be the stop sent here.
    void ExpectNothingWrittenBefore() {
        ASSERT_EQ(link().SendCommand(STOP), LINK_OK);
        EXPECT_EQ(pty().Read(1), kStop);
    }
};

TEST_F(ConnectedLinkTest, ConnectSettlesThenSendsThreeStops) {
    EXPECT_EQ(Shared().bytesAfterConnect, (Bytes{0xBC, 0xBC, 0xBC}));
    // Lower bound only: the robot gets a second before the first byte.
    EXPECT_GE(Shared().connectTime.count(), 900);
    EXPECT_EQ(link().GetMotionState(), STATE_STOPPED);
}

TEST_F(ConnectedLinkTest, LineIs115200Baud8N1) {
    const termios& tio = Shared().line;
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
}

struct CommandCase {
    int command;
    Bytes bytes;
    MotionState state;
};

class CommandBytesTest : public ConnectedLinkTest,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandBytesTest, WritesExactBytesAndRecordsState) {
    const CommandCase& c = GetParam();
    // Start from a state the command must change (STOP from forward, the rest from stopped).
    link().SendCommand(c.command == STOP ? MOVE_FORWARD : STOP);
    pty().Drain(20);

    ASSERT_EQ(link().SendCommand(c.command), LINK_OK);
    EXPECT_EQ(link().GetMotionState(), c.state);
    EXPECT_EQ(pty().Read(c.bytes.size()), c.bytes);

    // A repeat is sent again, not filtered.
    ASSERT_EQ(link().SendCommand(c.command), LINK_OK);
    EXPECT_EQ(pty().Read(c.bytes.size()), c.bytes);
    EXPECT_TRUE(pty().Drain(50).empty());
}

INSTANTIATE_TEST_SUITE_P(
    RobotProtocol, CommandBytesTest,
    ::testing::Values(CommandCase{MOVE_FORWARD, {0xC1, 0x3F, 0xC5, 0x3F}, STATE_FORWARD},
                      CommandCase{MOVE_BACKWARD, {0xC2, 0x3F, 0xC6, 0x3F}, STATE_BACKWARD},
                      CommandCase{TURN_LEFT, {0xC5, 0x1F, 0xC1, 0x00}, STATE_TURNING_LEFT},
                      CommandCase{TURN_RIGHT, {0xC1, 0x1F, 0xC5, 0x00}, STATE_TURNING_RIGHT},
                      CommandCase{STOP, {0xBC}, STATE_STOPPED}),
    [](const auto& info) {
        switch (info.param.command) {
            case MOVE_FORWARD:
                return "MoveForward";
            case MOVE_BACKWARD:
                return "MoveBackward";
            case TURN_LEFT:
                return "TurnLeft";
            case TURN_RIGHT:
                return "TurnRight";
            default:
                return "Stop";
        }
    });

class UnknownCommandTest : public ConnectedLinkTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnknownCommandTest, WritesNothingAndKeepsState) {
    ASSERT_EQ(link().SendCommand(TURN_RIGHT), LINK_OK);
    pty().Drain(20);

    EXPECT_EQ(link().SendCommand(GetParam()), LINK_OK);
    EXPECT_EQ(link().GetMotionState(), STATE_TURNING_RIGHT);
    ExpectNothingWrittenBefore();
}

INSTANTIATE_TEST_SUITE_P(OutsideTable, UnknownCommandTest,
                         ::testing::Values(5, -1, INT_MIN, INT_MAX), [](const auto& info) {
                             return "Command" + case_name::Number(info.param);
                         });

class BadPortTest : public ConnectedLinkTest, public ::testing::WithParamInterface<int> {};

TEST_P(BadPortTest, RejectedWithoutTouchingTheConnection) {
    ASSERT_EQ(link().SendCommand(MOVE_BACKWARD), LINK_OK);
    pty().Drain(20);

    EXPECT_EQ(link().Connect(GetParam()), LINK_BAD_PORT);
    // Still connected to the same port, state kept, no stop sent.
    EXPECT_FALSE(SlaveClosed(pty()));
    EXPECT_EQ(link().GetMotionState(), STATE_BACKWARD);
    ASSERT_EQ(link().SendCommand(MOVE_FORWARD), LINK_OK);
    EXPECT_EQ(pty().Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, BadPortTest, ::testing::Values(0, 256, -1, INT_MIN, INT_MAX),
                         [](const auto& info) { return "Port" + case_name::Number(info.param); });

TEST(RobotLinkTest, NotConnectedUntilConnectSucceeds) {
    PortsDir dir;
    CRobotLink link;
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);
    EXPECT_EQ(link.SendCommand(MOVE_FORWARD), LINK_NOT_CONNECTED);
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);

    EXPECT_EQ(link.Connect(kMissingPort), LINK_OPEN_FAILED);
    EXPECT_EQ(link.SendCommand(MOVE_FORWARD), LINK_NOT_CONNECTED);
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);
}

TEST_F(ConnectedLinkTest, PortHeldByAnotherLinkFailsToOpen) {
    CRobotLink second;
    EXPECT_EQ(second.Connect(pty().number()), LINK_OPEN_FAILED);
    EXPECT_EQ(second.SendCommand(MOVE_FORWARD), LINK_NOT_CONNECTED);
    // The holder's line is untouched by the refused open.
    ASSERT_EQ(link().SendCommand(TURN_LEFT), LINK_OK);
    EXPECT_EQ(pty().Read(4), (Bytes{0xC5, 0x1F, 0xC1, 0x00}));
}

TEST(RobotLinkTest, ReconnectClosesOldPortSilentlyAndFailedConnectKeepsState) {
    PortsDir dir;
    PtyPort first(dir, 1);
    PtyPort second(dir, 2);
    CRobotLink link;

    ASSERT_EQ(link.Connect(1), LINK_OK);
    EXPECT_EQ(first.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    ASSERT_EQ(link.SendCommand(MOVE_FORWARD), LINK_OK);
    EXPECT_EQ(first.Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));

    ASSERT_EQ(link.Connect(2), LINK_OK);
    EXPECT_EQ(second.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    // The first port was closed, and nothing (no stop) reached it before that.
    EXPECT_TRUE(SlaveClosed(first));
    EXPECT_TRUE(first.Drain(20).empty());

    ASSERT_EQ(link.SendCommand(MOVE_FORWARD), LINK_OK);
    EXPECT_EQ(second.Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));
    EXPECT_EQ(link.Connect(kMissingPort), LINK_OPEN_FAILED);
    EXPECT_EQ(link.GetMotionState(), STATE_FORWARD);
    EXPECT_TRUE(SlaveClosed(second));
    EXPECT_TRUE(second.Drain(20).empty());
    EXPECT_EQ(link.SendCommand(STOP), LINK_NOT_CONNECTED);
    EXPECT_EQ(link.GetMotionState(), STATE_FORWARD);
}

TEST(RobotLinkTest, APulledCableFailsTheWriteKeepsTheStateAndEndsTheConnection) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    CRobotLink link;
    ASSERT_EQ(link.Connect(3), LINK_OK);
    pty.Read(3);

    pty.Close();
    EXPECT_EQ(link.SendCommand(MOVE_BACKWARD), LINK_WRITE_FAILED);
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.SendCommand(TURN_LEFT), LINK_NOT_CONNECTED);
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);
}

TEST(RobotLinkTest, OpenReturnsAtOnceAndSendStopsFinishesTheConnection) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    CRobotLink link;

    const auto start = Clock::now();
    ASSERT_EQ(link.Open(4), LINK_OK);
    // Generous: the point is that Open does not include the settle wait.
    EXPECT_LT(Clock::now() - start, CRobotLink::SettleTime() / 2);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.SendCommand(MOVE_FORWARD), LINK_NOT_CONNECTED);
    EXPECT_TRUE(pty.Drain(50).empty());

    ASSERT_EQ(link.SendStops(), LINK_OK);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(pty.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    ASSERT_EQ(link.SendCommand(MOVE_FORWARD), LINK_OK);
    EXPECT_EQ(pty.Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));
    // The stops belong to one opening only.
    EXPECT_EQ(link.SendStops(), LINK_NOT_CONNECTED);
}

TEST(RobotLinkTest, SendStopsWithoutOpenSendsNothing) {
    CRobotLink link;
    EXPECT_EQ(link.SendStops(), LINK_NOT_CONNECTED);
    EXPECT_FALSE(link.IsConnected());
}

// Close while settling and once connected: the port is let go of at once, silently.
class CloseTest : public ::testing::TestWithParam<bool> {};

TEST_P(CloseTest, LetsGoOfThePortAtOnceAndWritesNothing) {
    const bool connected = GetParam();
    PortsDir dir;
    PtyPort pty(dir, 6);
    CRobotLink link;
    ASSERT_EQ(link.Open(6), LINK_OK);
    if (connected) {
        ASSERT_EQ(link.SendStops(), LINK_OK);
        ASSERT_EQ(link.SendCommand(MOVE_FORWARD), LINK_OK);
        ASSERT_EQ(pty.Read(7), (Bytes{0xBC, 0xBC, 0xBC, 0xC1, 0x3F, 0xC5, 0x3F}));
    }

    link.Close();
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(SlaveClosed(pty));
    EXPECT_EQ(link.SendCommand(STOP), LINK_NOT_CONNECTED);
    EXPECT_EQ(link.SendStops(), LINK_NOT_CONNECTED);

    // Another program takes the port straight away; the first byte on the line is its own.
    CComms other;
    char mode[] = "COM6: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(other.SetCommPort(mode), CERR_NONE);
    const unsigned char marker = 0x5A;
    ASSERT_EQ(other.Write(&marker, 1), CERR_NONE);
    EXPECT_EQ(pty.Read(1), Bytes{marker});
}

INSTANTIATE_TEST_SUITE_P(States, CloseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Connected" : "Settling"; });

TEST(RobotLinkTest, AFarEndThatStopsReadingTimesTheWriteOutAndEndsTheConnection) {
    PortsDir dir;
    PtyPort pty(dir, 5);
    CRobotLink link;
    link.SetWriteTimeOut(5);
    ASSERT_EQ(link.Open(5), LINK_OK);
    ASSERT_EQ(link.SendStops(), LINK_OK);

    // Nobody reads the master: the line's buffer fills and a write can no longer complete.
    int result = LINK_OK;
    for (int i = 0; i < 1000000 && result == LINK_OK; ++i) {
        result = link.SendCommand(MOVE_FORWARD);
    }
    EXPECT_EQ(result, LINK_WRITE_FAILED);
    EXPECT_FALSE(link.IsConnected());
}

}  // namespace

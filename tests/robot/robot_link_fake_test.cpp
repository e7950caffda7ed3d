// The robot link on the scripted platform layer: what a pty cannot show (how the bytes are
// split into writes, the time-outs it sets) and failures a pty cannot produce.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fake_comm_api.h"
#include "robot_link.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<fake::Call> Writes() {
    return fake::Calls("WriteFile");
}

class RobotLinkFakeTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override { fake::Reset(); }
};

// The robot's second to wake up lies between the finished open and the first stop: not before
// the open, not after the stops.
TEST_F(RobotLinkFakeTest, ConnectWaitsBetweenTheOpenAndTheStops) {
    fake::AddPort(3);
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<std::string, Clock::time_point>> calls;
    fake::S().failIf = [&calls](const fake::Call& call) {
        calls.emplace_back(call.name, Clock::now());
        return false;
    };
    CRobotLink link;
    ASSERT_EQ(link.Connect(3), LINK_OK);

    const auto firstWrite = std::find_if(calls.begin(), calls.end(),
                                         [](const auto& c) { return c.first == "WriteFile"; });
    ASSERT_NE(firstWrite, calls.end());
    ASSERT_NE(firstWrite, calls.begin());
    const auto lastSetUp = std::prev(firstWrite);
    EXPECT_EQ(lastSetUp->first, "SetCommTimeouts") << "the link's own time-outs end the open";
    EXPECT_GE(firstWrite->second - lastSetUp->second, CRobotLink::SettleTime() * 9 / 10);
    EXPECT_EQ(std::count_if(firstWrite, calls.end(),
                            [](const auto& c) { return c.first == "WriteFile"; }),
              3);
}

TEST_F(RobotLinkFakeTest, EachCommandIsOneWriteAndTimeOutFailureIsIgnored) {
    fake::AddPort(3);
    // The second time-out call is the link's own SetTimeOut; the open's first one must pass.
    int timeoutCalls = 0;
    fake::S().failIf = [&timeoutCalls](const fake::Call& call) {
        return call.name == "SetCommTimeouts" && ++timeoutCalls == 2;
    };
    CRobotLink link;
    ASSERT_EQ(link.Connect(3), LINK_OK);

    const auto timeouts = fake::Calls("SetCommTimeouts");
    ASSERT_EQ(timeouts.size(), 2u);
    EXPECT_EQ(timeouts[1].timeouts.ReadTotalTimeoutMultiplier, 1000u);
    EXPECT_EQ(timeouts[1].timeouts.WriteTotalTimeoutMultiplier, 1000u);
    // Three separate one-byte stops, after the line and time-outs were set.
    const auto stops = Writes();
    ASSERT_EQ(stops.size(), 3u);
    for (const auto& write : stops) {
        EXPECT_EQ(write.a, 1u);
    }
    EXPECT_EQ(fake::S().ports[3].output, (Bytes{0xBC, 0xBC, 0xBC}));
    EXPECT_EQ(fake::Names({"Sleep"}).back(), "WriteFile");
    const auto names = fake::Names();
    EXPECT_EQ(names[names.size() - 4], "SetCommTimeouts");

    fake::S().ports[3].output.clear();
    ASSERT_EQ(link.SendCommand(TURN_LEFT), LINK_OK);
    ASSERT_EQ(Writes().size(), 4u);
    EXPECT_EQ(Writes().back().a, 4u);
    EXPECT_EQ(fake::S().ports[3].output, (Bytes{0xC5, 0x1F, 0xC1, 0x00}));
}

struct BrokenWriteCase {
    const char* name;
    void (*breakWrites)();
    Bytes output;  // what reached the line of the four bytes of MOVE_FORWARD
};

class BrokenWriteTest : public RobotLinkFakeTest,
                        public ::testing::WithParamInterface<BrokenWriteCase> {};

TEST_P(BrokenWriteTest, FailsTheCommandKeepsTheStateAndClosesThePort) {
    fake::AddPort(3);
    CRobotLink link;
    ASSERT_EQ(link.Connect(3), LINK_OK);
    ASSERT_EQ(link.SendCommand(TURN_LEFT), LINK_OK);
    fake::S().ports[3].output.clear();

    GetParam().breakWrites();
    EXPECT_EQ(link.SendCommand(MOVE_FORWARD), LINK_WRITE_FAILED);
    EXPECT_EQ(link.GetMotionState(), STATE_TURNING_LEFT);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(fake::S().ports[3].output, GetParam().output);
    EXPECT_EQ(fake::Names().back(), "CloseHandle");

    // Not connected any more: nothing is written, nothing reopens the port behind the caller.
    const auto writes = Writes().size();
    EXPECT_EQ(link.SendCommand(STOP), LINK_NOT_CONNECTED);
    EXPECT_EQ(Writes().size(), writes);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BrokenWriteTest,
    ::testing::Values(
        BrokenWriteCase{"Short", [] { fake::S().ports[3].writeCap = 2; }, Bytes{0xC1, 0x3F}},
        BrokenWriteCase{"Failed", [] { fake::S().fail.insert("WriteFile"); }, Bytes{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RobotLinkFakeTest, RefusedLineSettingsFailTheConnectAndCloseThePort) {
    fake::AddPort(4);
    fake::S().fail.insert("SetCommState");
    CRobotLink link;
    EXPECT_EQ(link.Connect(4), LINK_OPEN_FAILED);
    EXPECT_FALSE(fake::S().ports[4].open);
    EXPECT_EQ(fake::Count("WriteFile"), 0);
    EXPECT_EQ(link.SendCommand(STOP), LINK_NOT_CONNECTED);
    EXPECT_EQ(fake::Count("WriteFile"), 0);
}

TEST_F(RobotLinkFakeTest, PortOutOfRangeMakesNoPlatformCall) {
    fake::AddPort(1);
    fake::AddPort(255);
    CRobotLink link;
    const std::size_t before = fake::Calls().size();
    for (int port : {0, 256, -1}) {
        EXPECT_EQ(link.Connect(port), LINK_BAD_PORT);
    }
    EXPECT_EQ(fake::Calls().size(), before);
}

}  // namespace

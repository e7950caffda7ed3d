// The robot link over the Win32 serial API. The Linux side of scripts/test-windows holds the
// other end of the robot's port and checks the line settings and every byte written.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "robot_link.h"
#include "test_ports.h"

namespace {

int RobotPort() {
    const int port = PortFromEnvironment("COMMS_TEST_ROBOT_PORT");
    EXPECT_NE(port, 0) << "COMMS_TEST_ROBOT_PORT must name the robot's COM number";
    return port;
}

TEST(RobotLinkOverWin32, PortNumbersOutOfRangeAreRefused) {
    CRobotLink link;
    for (int port : {0, 256, -1}) {
        EXPECT_EQ(link.Connect(port), LINK_BAD_PORT) << "port " << port;
    }
    EXPECT_EQ(link.SendCommand(STOP), LINK_NOT_CONNECTED);
}

TEST(RobotLinkOverWin32, MissingPortFailsToOpenAndStaysUnconnected) {
    const int missing = PortFromEnvironment("COMMS_TEST_MISSING_PORT");
    ASSERT_NE(missing, 0) << "COMMS_TEST_MISSING_PORT must name an unmapped COM number";
    CRobotLink link;
    EXPECT_EQ(link.Connect(missing), LINK_OPEN_FAILED);
    EXPECT_EQ(link.SendCommand(MOVE_FORWARD), LINK_NOT_CONNECTED);
}

// The driver expects, after the three stop bytes of Connect, the commands in this order.
TEST(RobotLinkOverWin32, EveryCommandIsSentAndRecorded) {
    const int port = RobotPort();
    ASSERT_NE(port, 0);
    struct Step {
        MotionCommand command;
        MotionState state;
    };
    const Step steps[] = {
        {MOVE_FORWARD, STATE_FORWARD},   {MOVE_BACKWARD, STATE_BACKWARD},
        {TURN_LEFT, STATE_TURNING_LEFT}, {TURN_RIGHT, STATE_TURNING_RIGHT},
        {STOP, STATE_STOPPED},
    };
    CRobotLink link;
    ASSERT_EQ(link.Connect(port), LINK_OK);
    EXPECT_EQ(link.GetMotionState(), STATE_STOPPED);
    for (const Step& step : steps) {
        EXPECT_EQ(link.SendCommand(step.command), LINK_OK) << "command " << step.command;
        EXPECT_EQ(link.GetMotionState(), step.state) << "command " << step.command;
    }
    // The link stays open until the driver has read the line: closing purges the output queue,
    // which on a pty also drops bytes not yet passed to the other end.
    std::string verdict;
    std::getline(std::cin, verdict);
    EXPECT_EQ(verdict, "bytes ok") << "the driver's verdict on the bytes it read";
}

}  // namespace

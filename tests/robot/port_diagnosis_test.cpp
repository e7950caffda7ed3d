/*
 * Makes a link fail to open a port in four ways and checks the error left behind and the words
 * made from it. Each case first arranges the port directory, a pty or a rival link; the open and
 * the diagnosis then run while that arrangement still stands. The plain tests at the end skip the
 * open and start from a given result or a ready-made failure.
 */
#include "port_diagnosis.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm_api.h"
#include "pty_port.h"
#include "robot_link.h"

namespace {

using namespace commapi;

constexpr int kPort = 150;

// What stands behind COM150 while the panel's link tries it; returns the words to expect.
struct Setting {
    // Members are destroyed in reverse order: the holder lets go of the port first, then the pty
    // goes, and last the directory it was made with.
    PortsDir dir;
    std::unique_ptr<PtyPort> pty;
    std::unique_ptr<CRobotLink> holder;
};

struct FailureCase {
    const char* name;
    // Fills the Setting in place, so that what it creates outlives the call and is still there for
    // the open and the diagnosis.
    std::function<std::vector<std::string>(Setting&)> arrange;
    DWORD lastError;  // what the failed open leaves, as it always has
};

class PanelFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PanelFailureTest, TellsTheUserWhatWentWrongAndTheCure) {
    Setting setting;
    const std::vector<std::string> words = GetParam().arrange(setting);
    CRobotLink link;
    const int result = link.Open(kPort);
    ASSERT_EQ(result, LINK_OPEN_FAILED);
    const PortFailure failure = DiagnosePortFailure(kPort, result);
    EXPECT_EQ(failure.lastError, GetParam().lastError);

    const std::string text = DescribePortFailure(failure);
    // Each phrase is looked for on its own, so their order and the wording between them stay free.
    for (const std::string& word : words) {
        EXPECT_NE(text.find(word), std::string::npos) << text << "\nlacks: " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PanelFailureTest,
    ::testing::Values(
        FailureCase{"unmapped",
                    [](Setting&) -> std::vector<std::string> {
                        return {"COM150", "not mapped"};
                    },
                    ERROR_FILE_NOT_FOUND},
        FailureCase{
            "dangling_link",
            [](Setting& setting) -> std::vector<std::string> {
                setting.dir.Map(kPort, "/nonexistent/robot-tty");
                return {"COM150", "/nonexistent/robot-tty", "does not exist", "Plug the device in"};
            },
            ERROR_FILE_NOT_FOUND},
        FailureCase{"not_a_tty",
                    [](Setting& setting) -> std::vector<std::string> {
                        // This node exists but is no terminal. The error is the same as for an
                        // unmapped port or a dangling link, so only the words tell these cases
                        // apart.
                        setting.dir.Map(kPort, "/dev/null");
                        return {"COM150", "/dev/null", "not a serial port"};
                    },
                    ERROR_FILE_NOT_FOUND},
        FailureCase{"held",
                    [](Setting& setting) -> std::vector<std::string> {
                        setting.pty = std::make_unique<PtyPort>(setting.dir, kPort);
                        setting.holder = std::make_unique<CRobotLink>();
                        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a
                        // lambda returning a vector cannot do.
                        EXPECT_EQ(setting.holder->Open(kPort), LINK_OK);
                        return {"COM150", setting.pty->slavePath(), "holds it"};
                    },
                    ERROR_SHARING_VIOLATION}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribePortFailureTest, ABadPortNumberNamesTheRange) {
    const PortFailure failure = DiagnosePortFailure(300, LINK_BAD_PORT);
    EXPECT_EQ(failure.lastError, 0u);
    EXPECT_NE(DescribePortFailure(failure).find("1 to 255"), std::string::npos);
}

TEST(DescribePortFailureTest, NothingToAddOnceConnected) {
    EXPECT_EQ(DescribePortFailure({1, LINK_OK, 0}), "");
}

TEST(DescribePortFailureTest, AnErrorTheDeviceLeavesIsToldWithItsNumber) {
    // The device opened again by the time the words are made: the error is all there is.
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // The error is passed in by hand while the pty is alive and mapped; ERROR_GEN_FAILURE is 31,
    // the number looked for below.
    const std::string text = DescribePortFailure({kPort, LINK_OPEN_FAILED, ERROR_GEN_FAILURE});
    EXPECT_NE(text.find(pty.slavePath()), std::string::npos) << text;
    EXPECT_NE(text.find("error 31"), std::string::npos) << text;
}

}  // namespace

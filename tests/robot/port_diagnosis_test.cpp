#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/comm_api.h"
#include "port_diagnosis.h"
#include "pty_port.h"
#include "robot_link.h"

namespace {

using namespace commapi;

struct DescribeCase {
    const char* name;
    PortFailure failure;
    std::vector<std::string> contains;
};

class DescribePortFailureTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribePortFailureTest, TellsTheUserWhatWentWrong) {
    const std::string text = DescribePortFailure(GetParam().failure);
    for (const std::string& part : GetParam().contains) {
        EXPECT_NE(text.find(part), std::string::npos) << text << "\nlacks: " << part;
    }
    if (GetParam().contains.empty()) {
        EXPECT_EQ(text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DescribePortFailureTest,
    ::testing::Values(DescribeCase{"bad_port", {300, LINK_BAD_PORT, 0, "", ""}, {"1 to 255"}},
                      DescribeCase{"unmapped",
                                   {150, LINK_OPEN_FAILED, ERROR_FILE_NOT_FOUND, "", ""},
                                   {"COM150", "not mapped"}},
                      DescribeCase{"missing",
                                   {3, LINK_OPEN_FAILED, ERROR_FILE_NOT_FOUND, "/dev/ttyS2", ""},
                                   {"COM3 is /dev/ttyS2", "does not exist"}},
                      DescribeCase{"denied",
                                   {1, LINK_OPEN_FAILED, ERROR_ACCESS_DENIED, "/dev/ttyUSB0",
                                    "Join group dialout."},
                                   {"COM1 is /dev/ttyUSB0", "not allowed", "Join group dialout."}},
                      DescribeCase{"busy",
                                   {4, LINK_OPEN_FAILED, ERROR_SHARING_VIOLATION, "/dev/ttyS3", ""},
                                   {"/dev/ttyS3", "another program"}},
                      DescribeCase{"other",
                                   {5, LINK_OPEN_FAILED, ERROR_GEN_FAILURE, "/dev/ttyS4", ""},
                                   {"/dev/ttyS4", "error 31"}},
                      DescribeCase{"connected", {1, LINK_OK, 0, "", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosePortFailureTest, NamesTheMissingDeviceBehindThePort) {
    PortsDir dir;
    dir.Map(150, "/nonexistent/robot-tty");
    CRobotLink link;
    const int result = link.Connect(150);
    ASSERT_EQ(result, LINK_OPEN_FAILED);
    const PortFailure failure = DiagnosePortFailure(150, result);
    EXPECT_EQ(failure.devicePath, "/nonexistent/robot-tty");
    EXPECT_EQ(failure.lastError, ERROR_FILE_NOT_FOUND);
}

TEST(DiagnosePortFailureTest, ABadPortNumberTouchesNoDevice) {
    const PortFailure failure = DiagnosePortFailure(0, LINK_BAD_PORT);
    EXPECT_EQ(failure.devicePath, "");
    EXPECT_EQ(failure.lastError, 0u);
}

class DeviceAccessHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/panel-device-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = pattern;
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    std::string m_path;
};

// A named group other than root that the file can be given: our own, or as root any other.
const group* DeviceGroup(const std::string& path) {
    if (getegid() != 0) {
        return getgrgid(getegid());
    }
    const group* other = getgrnam("dialout");
    if (other == nullptr || chown(path.c_str(), static_cast<uid_t>(-1), other->gr_gid) != 0) {
        return nullptr;
    }
    return other;
}

TEST_F(DeviceAccessHintTest, NamesTheGroupThatGrantsAccess) {
    const group* owner = DeviceGroup(m_path);
    if (owner == nullptr) {
        GTEST_SKIP() << "no named group other than root to give the device";
    }
    const std::string name = owner->gr_name;
    ASSERT_EQ(chmod(m_path.c_str(), 0660), 0);
    const std::string hint = DeviceAccessHint(m_path);
    EXPECT_NE(hint.find("\"" + name + "\""), std::string::npos) << hint;
    EXPECT_NE(hint.find("usermod -aG " + name), std::string::npos) << hint;
}

TEST_F(DeviceAccessHintTest, ADeviceClosedToItsGroupNeedsTheAdministrator) {
    ASSERT_EQ(chmod(m_path.c_str(), 0600), 0);
    EXPECT_NE(DeviceAccessHint(m_path).find("administrator"), std::string::npos);
}

TEST_F(DeviceAccessHintTest, NothingToSayAboutAPathThatIsNotThere) {
    EXPECT_EQ(DeviceAccessHint(m_path + "-gone"), "");
}

}  // namespace

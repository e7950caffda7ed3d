// Opening ports: exclusivity and the reasons an open fails.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/comm_api.h"
#include "pty_port.h"

using namespace commapi;

namespace {

HANDLE OpenName(const std::string& name, DWORD flags = 0) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

TEST(PortOpen, SecondOpenIsASharingViolationUntilTheFirstCloses) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    HANDLE first = OpenName("COM4");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenName("COM4"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenName("\\\\.\\COM4", FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    ASSERT_TRUE(CloseHandle(first));
    HANDLE again = OpenName("COM4");
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_TRUE(CloseHandle(again));
}

TEST(PortOpen, PortHeldByAnotherProcessIsASharingViolation) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    HANDLE mine = OpenName("COM4");
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE theirs = OpenName("COM4");
        _exit(theirs == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(CloseHandle(mine));
}

TEST(PortOpen, PortHeldThroughAnotherNameIsASharingViolation) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    dir.Map(44, pty.slavePath());
    HANDLE first = OpenName("COM4");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenName("COM44"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(first));
}

class NotAPort : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAPort, FailsAsFileNotFound) {
    PortsDir dir;
    const std::string target = dir.path() + "/" + GetParam();
    if (std::string(GetParam()) == "file") {
        std::ofstream(target) << "not a tty";
    } else if (std::string(GetParam()) == "folder") {
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    } else if (std::string(GetParam()) == "fifo") {
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    }
    dir.Map(6, std::string(GetParam()) == "null" ? "/dev/null" : target);
    EXPECT_EQ(OpenName("COM6"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Targets, NotAPort,
                         ::testing::Values("missing", "file", "folder", "fifo", "null"),
                         [](const auto& info) { return std::string(info.param); });

TEST(PortOpen, VanishedPtyIsMissing) {
    PortsDir dir;
    std::string slave;
    {
        PtyPort pty(dir, 8);
        slave = pty.slavePath();
    }
    dir.Map(8, slave);
    EXPECT_EQ(OpenName("COM8"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(PortOpen, OpenMakesTheLineRawAndLocal) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const termios tio = pty.SlaveTermios();
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_iflag & (ICRNL | IXON));
    EXPECT_TRUE(CloseHandle(handle));
}

}  // namespace

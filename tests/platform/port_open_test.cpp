// Opening ports: exclusivity and the reasons an open fails.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/comm_api.h"
#include "platform/linux/linux_handles.h"
#include "pty_port.h"
#include "unprivileged.h"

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
    // The process that holds the port is refused as well, and neither the prefixed name nor the
    // overlapped flag gets round that.
    EXPECT_EQ(OpenName("COM4"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenName("\\\\.\\COM4", FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    ASSERT_TRUE(CloseHandle(first));
    // There is no retry here, so the port must be free by the time CloseHandle returns.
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
        // The child leaves through _exit so that the parent's cleanup, such as the destructors of
        // dir and pty or the flushing of test output, does not also run in the child.
        _exit(theirs == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first; a child killed
    // by a signal fails the check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(CloseHandle(mine));
}

TEST(PortOpen, PortHeldThroughAnotherNameIsASharingViolation) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    // COM4 and COM44 now lead to one device. The refusal below shows that exclusive use goes with
    // the device and not with the port's name.
    dir.Map(44, pty.slavePath());
    HANDLE first = OpenName("COM4");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenName("COM44"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(first));
}

class NotAPort : public ::testing::TestWithParam<const char*> {};

// For "missing" nothing is created, so the link dangles. "null" maps to /dev/null, which is a
// character device but not a terminal. All the kinds must give the same error, both when asked and
// when opened.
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
    EXPECT_EQ(QueryCommPortA("COM6"), ERROR_FILE_NOT_FOUND) << "asked without opening";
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
        // The pty lives only in this block. Its path is saved so that COM8 can be mapped to it
        // again once the device is gone.
        PtyPort pty(dir, 8);
        slave = pty.slavePath();
    }
    dir.Map(8, slave);
    EXPECT_EQ(QueryCommPortA("COM8"), ERROR_FILE_NOT_FOUND) << "asked without opening";
    EXPECT_EQ(OpenName("COM8"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(PortOpen, FirstUseMakesTheLineRawAndLocal) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // SetupComm is the first call to use the line, and the settings are then read through the pty
    // to see what the driver holds.
    ASSERT_TRUE(SetupComm(handle, 4096, 4096));
    const termios tio = pty.SlaveTermios();
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    // With ICANON set, bytes would wait for a line end; ECHO would send input back, and ISIG would
    // turn some bytes into signals.
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    // ICRNL would change carriage returns into newlines, and IXON would swallow the bytes 0x11 and
    // 0x13 as flow control instead of delivering them as data.
    EXPECT_FALSE(tio.c_iflag & (ICRNL | IXON));
    EXPECT_TRUE(CloseHandle(handle));
}

// A terminal another program holds in cooked mode, as a getty holds a serial console.
class CookedLine : public ::testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process,
        // which could then receive its signals.
        m_holder = ::open(m_pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(m_holder, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(m_holder, &tio), 0);
        tio.c_iflag |= ICRNL | IXON;
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_lflag |= ICANON | ECHO | ISIG;
        tio.c_cc[VMIN] = 1;
        // 9600 differs from the 115200 that the tests set later, so a rate that was not restored
        // shows up.
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        ASSERT_EQ(tcsetattr(m_holder, TCSANOW, &tio), 0);
        // Read back after the change instead of copied from tio, so the baseline is what the
        // driver really took.
        m_before = m_pty.SlaveTermios();
    }
    void TearDown() override {
        if (m_holder >= 0) {
            ::close(m_holder);
        }
    }

    // Call this once the port is closed: while a handle has the line set up, the settings are
    // meant to differ. Of the control characters only VMIN is compared.
    void ExpectAsBefore() const {
        const termios now = m_pty.SlaveTermios();
        EXPECT_EQ(now.c_iflag, m_before.c_iflag);
        EXPECT_EQ(now.c_oflag, m_before.c_oflag);
        EXPECT_EQ(now.c_lflag, m_before.c_lflag);
        EXPECT_EQ(now.c_cflag, m_before.c_cflag);
        EXPECT_EQ(now.c_cc[VMIN], m_before.c_cc[VMIN]);
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&m_before));
    }

    PortsDir m_dir;
    // Declared after m_dir because it is built from it; members are destroyed in reverse, so the
    // pty goes first.
    PtyPort m_pty{m_dir, 4};
    // -1 marks that nothing was opened, so TearDown has nothing to close when SetUp fails early.
    int m_holder = -1;
    termios m_before{};
};

TEST_F(CookedLine, OpenAndCloseLeaveItAsItWas) {
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(handle));
    ExpectAsBefore();
}

TEST_F(CookedLine, CloseRestoresWhatTheOpenFound) {
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DCB dcb{};
    // Starting from the current state means that SetCommState is given valid values for the fields
    // this test does not touch.
    ASSERT_TRUE(GetCommState(handle, &dcb));
    dcb.BaudRate = 115200;
    dcb.fBinary = 1;
    ASSERT_TRUE(SetCommState(handle, &dcb));
    EXPECT_FALSE(m_pty.SlaveTermios().c_lflag & ICANON) << "the handle runs the line raw";
    ASSERT_TRUE(CloseHandle(handle));
    ExpectAsBefore();
}

// A child made by fork() shares the opener's open file description, and with it the lock and
// the line: closing the child's copy must leave both to the opener.
TEST_F(CookedLine, ChildClosingAForkedCopyLeavesLineAndLockToTheOpener) {
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(handle, &dcb));
    dcb.BaudRate = 115200;
    ASSERT_TRUE(SetCommState(handle, &dcb));
    // The line as the handle set it up, taken before the fork. The child's close must leave it
    // like this and not bring back m_before.
    const termios set = m_pty.SlaveTermios();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(CloseHandle(handle) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const termios now = m_pty.SlaveTermios();
    EXPECT_EQ(now.c_lflag, set.c_lflag);
    EXPECT_EQ(now.c_iflag, set.c_iflag);
    EXPECT_EQ(now.c_cflag, set.c_cflag);
    EXPECT_EQ(OpenName("COM4"), INVALID_HANDLE_VALUE) << "the opener still holds the port";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    ASSERT_TRUE(CloseHandle(handle));
    ExpectAsBefore();
    // The opener's own close must still do both jobs, restore the line and give up the lock; this
    // open proves the second.
    HANDLE again = OpenName("COM4");
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_TRUE(CloseHandle(again));
}

// A program started from the opener, or from a child of it, gets no copy of the port.
TEST(PortOpen, DescriptorClosesOnExec) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    HANDLE handle = OpenName("COM4");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const std::shared_ptr<linux_detail::PortObject> port = linux_detail::FindPort(handle);
    ASSERT_NE(port, nullptr);
    // Close-on-exec belongs to the descriptor, so it is read with F_GETFD; F_GETFL gives the file
    // status flags, which do not include it.
    EXPECT_TRUE(fcntl(port->fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(CloseHandle(handle));
}

// The lock alone decides who holds a port: a holder that dies without closing leaves nothing
// behind that keeps its own user out while the far end stays open.
TEST(PortOpen, SameUserReopensAfterAHolderDiedWithoutClosing) {
    PortsDir dir;
    PtyPort pty(dir, 4);
    // The lambda below runs as an unprivileged user, who must be able to reach both the map and
    // the device.
    OpenToEveryone(dir.path());
    OpenToEveryone(pty.slavePath());
    const auto openAndDie = [] {
        HANDLE handle = OpenName("COM4");
        if (handle == INVALID_HANDLE_VALUE) {
            // Keeps the low 7 bits of the error and adds 1, giving 1 to 128: never 0, which means
            // success, and small enough for an exit status. An error of 32 comes back as 33.
            return static_cast<int>(GetLastError() & 0x7f) + 1;
        }
        return 0;  // exits holding the handle, as a crash would
    };
    ASSERT_EQ(RunAsNobody(openAndDie), 0);
    // The pty stays open between the two runs, so state left on the device would still be there.
    // The second run is unprivileged too, because root is let past a terminal's exclusive mode and
    // would not notice it.
    EXPECT_EQ(RunAsNobody(openAndDie), 0) << "1 + the error of the second open";
}

}  // namespace

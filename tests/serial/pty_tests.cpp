// The port object against real pseudo-terminals published as COM ports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "comms.h"
#include "pty_port.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The PortsDir belongs to the fixture while tests keep their PtyPort and CComms objects as locals,
// so the ports and their users are gone before the directory is.
class PtyTest : public ::testing::Test {
protected:
    // Every number leads nowhere unless a test maps it, so devices of this machine stay out.
    PtyTest() {
        // Tests that expect an exact listing count depend on this loop. A PtyPort built later in a
        // test body gives its own number a live target again.
        for (int n = 1; n <= 255; ++n) {
            dir.Map(n, dir.path() + "/missing");
        }
    }

    // Opens COM<number> as the robot does.
    static int OpenLikeRobot(CComms& comms, int number) {
        char mode[64];
        // The number counts from one, unlike the index CurrPort takes. The longest text, with
        // COM255, has 42 characters and so fits the buffer with its terminator.
        std::snprintf(mode, sizeof mode, "COM%d: baud=115200 parity=N data=8 stop=1", number);
        return comms.SetCommPort(mode);
    }

    // Short time-outs keep reads that run out of bytes fast.
    static void ShortTimeouts(CComms& comms) {
        // In the order of the Win32 structure: 20 ms between two bytes, 50 ms for a whole read
        // whatever its length, and 500 ms for a whole write.
        commapi::COMMTIMEOUTS timeouts{20, 0, 50, 0, 500};
        // ASSERT_EQ returns from the enclosing function without a value, so this helper must stay
        // void. A failure leaves the helper but does not stop the calling test.
        ASSERT_EQ(comms.SetTimeOut(&timeouts), CERR_NONE);
    }

    PortsDir dir;
};

TEST_F(PtyTest, RobotModeStringConfiguresRawLine) {
    PtyPort pty(dir, 3);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 3), CERR_NONE);
    EXPECT_EQ(comms.IsInitialized(), 1);

    // Line settings belong to the terminal device, not to one descriptor, so the test can read
    // here what the port object set through its own open.
    const termios line = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    // CSIZE masks a field of several bits, so the size is compared as a whole; testing for a
    // nonzero result would accept other sizes too.
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    // With ICANON on, input would wait for a line end, and with ECHO on, received bytes would be
    // sent back to the device.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

TEST_F(PtyTest, WrittenBytesArriveUnchanged) {
    PtyPort pty(dir, 1);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 1), CERR_NONE);
    // All values from 0 to 255 are sent because a terminal with output processing treats some
    // specially: 0x0A, for one, could arrive as 0x0D 0x0A.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    unsigned long written = 0;
    EXPECT_EQ(comms.Write(all.data(), static_cast<unsigned long>(all.size()), written), CERR_NONE);
    EXPECT_EQ(written, all.size());
    EXPECT_EQ(pty.Read(all.size()), all);
}

// Closing right after a write (a stop command, then the port is closed) must not discard what
// the write reported as written.
TEST_F(PtyTest, BytesWrittenBeforeCloseStillArrive) {
    PtyPort pty(dir, 1);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 1), CERR_NONE);
    Bytes data(64);
    std::iota(data.begin(), data.end(), 1);
    ASSERT_EQ(comms.Write(data.data(), static_cast<unsigned long>(data.size())), CERR_NONE);
    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
    // Nothing is read until the port is closed, so the 64 bytes have to survive the close inside
    // the terminal.
    EXPECT_EQ(pty.Read(data.size()), data);
}

TEST_F(PtyTest, ReadsCutByTimeoutsReportPartialAndNone) {
    PtyPort pty(dir, 2);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 2), CERR_NONE);
    ShortTimeouts(comms);

    unsigned char buffer[10] = {};
    pty.Write({'a', 'b', 'c', 'd'});
    unsigned long read = 0;
    // Ten bytes are asked for and four are waiting, so the read ends by time-out, hands over the
    // four and reports the shortfall in its code.
    EXPECT_EQ(comms.Read(buffer, 10, read), CERR_READ_PARTIAL);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{'a', 'b', 'c', 'd'}));

    // The overload without a count leaves the number in GetNumRead. No bytes at all gives a
    // different code from a few bytes.
    EXPECT_EQ(comms.Read(buffer, 10), CERR_READ_NONE);
    EXPECT_EQ(comms.GetNumRead(), 0u);

    const Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    pty.Write(ten);
    // A full read succeeds again, so the two reads that were cut short leave no lasting error
    // behind.
    EXPECT_EQ(comms.Read(buffer, 10), CERR_NONE);
    EXPECT_EQ(Bytes(buffer, buffer + 10), ten);
}

TEST_F(PtyTest, HeldPortRefusesSecondObjectAndStaysListed) {
    PtyPort pty(dir, 4);
    CComms holder;
    ASSERT_EQ(OpenLikeRobot(holder, 4), CERR_NONE);

    CComms second;
    EXPECT_EQ(OpenLikeRobot(second, 4), CERR_OPEN);
    EXPECT_EQ(second.IsInitialized(), 0);

    // The array has room for all 255 port numbers and the zero that ends the list; the returned
    // count leaves that zero out.
    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 1);
    EXPECT_EQ(ports[0], 4);
    EXPECT_EQ(ports[1], 0);

    const unsigned char byte = 0x42;
    EXPECT_EQ(holder.Write(&byte, 1), CERR_NONE) << "the holder is undisturbed";
    EXPECT_EQ(pty.Read(1), Bytes{0x42});
}

enum class Holder { None, ThisProcess, OtherProcess };

struct ListingCase {
    const char* name;
    Holder holder;
    commapi::DWORD query;  // what QueryCommPortA says of the port
};

class ListingTest : public PtyTest, public ::testing::WithParamInterface<ListingCase> {
protected:
    void TearDown() override {
        if (m_release >= 0) {
            ::close(m_release);  // the holder's read ends and it exits
        }
        // The wait must follow the close above: the child leaves its read only when the last write
        // end is gone, so waiting first would block for ever. The test on m_child skips cases
        // without a child, where waitpid(-1) would mean any child.
        if (m_child > 0) {
            int status = 0;
            waitpid(m_child, &status, 0);
        }
    }

    // A child process that opens COM<number> and holds it until the test ends.
    void HoldInChild(int number) {
        int ready[2];
        int release[2];
        // The first pipe carries one byte from the child, telling whether its open worked. The
        // second never carries data: its end of file is the signal to exit.
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
        m_child = fork();
        ASSERT_GE(m_child, 0);
        if (m_child == 0) {
            ::close(release[1]);  // else the child's own copy keeps the release from coming
            const std::string name = "COM" + std::to_string(number);
            // The comparison becomes a byte of 1 or 0, which is what the parent reads as the
            // result.
            const char opened = commapi::CreateFileA(name.c_str(), commapi::GENERIC_READ, 0,
                                                     nullptr, commapi::OPEN_EXISTING, 0,
                                                     nullptr) != commapi::INVALID_HANDLE_VALUE;
            char byte = 0;
            if (::write(ready[1], &opened, 1) == 1) {
                [[maybe_unused]] const ssize_t ignored = ::read(release[0], &byte, 1);
            }
            // Leaving with _exit keeps the child from returning into the test body, where it would
            // destroy its copies of the fixture and PtyPort and run the checks a second time.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Stored before the checks below, so that TearDown can release the child even if one of
        // them fails.
        m_release = release[1];
        char opened = 0;
        // This blocks until the child has tried its open, so the listing cannot run too early. As
        // the parent has closed its own write end, a child that dies silently gives a read of 0
        // and a failed check, not a hang.
        ASSERT_EQ(::read(ready[0], &opened, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(opened, 1) << "the child could not open the port";
    }

    pid_t m_child = -1;
    int m_release = -1;
};

// An open raises DTR and RTS and the close drops them, which resets boards wired to reset on
// DTR: listing finds a port, and whether it is held, without opening its device at all.
TEST_P(ListingTest, FindsThePortWithoutOpeningItsDevice) {
    PtyPort pty(dir, 4);
    CComms holder;
    if (GetParam().holder == Holder::ThisProcess) {
        ASSERT_EQ(OpenLikeRobot(holder, 4), CERR_NONE);
    } else if (GetParam().holder == Holder::OtherProcess) {
        HoldInChild(4);
    }
    // The holder's open and both readings of the line settings lie outside the life of the watch,
    // so only the listing and the query can cause an event.
    const termios before = pty.SlaveTermios();
    // IN_NONBLOCK lets the later read fail at once when no event is queued; a blocking read would
    // hang in exactly the case that should pass.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, pty.slavePath().c_str(), IN_OPEN | IN_CLOSE), 0);

    int ports[8];
    EXPECT_EQ(CComms::ListCommPorts(ports, 8), 1);
    EXPECT_EQ(ports[0], 4);
    EXPECT_EQ(commapi::QueryCommPortA("COM4"), GetParam().query);

    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the device was opened or closed";
    ::close(watch);
    const termios after = pty.SlaveTermios();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Holders, ListingTest,
                         ::testing::Values(ListingCase{"Free", Holder::None,
                                                       commapi::ERROR_SUCCESS},
                                           ListingCase{"HeldHere", Holder::ThisProcess,
                                                       commapi::ERROR_SHARING_VIOLATION},
                                           ListingCase{"HeldByAnotherProcess", Holder::OtherProcess,
                                                       commapi::ERROR_SHARING_VIOLATION}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtyTest, ListCommPortsListsMappedPtysAndSkipsMissingOnes) {
    PtyPort com1(dir, 1);
    PtyPort com4(dir, 4);
    PtyPort com12(dir, 12);
    CComms holder;
    ASSERT_EQ(OpenLikeRobot(holder, 4), CERR_NONE);

    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 3);
    // The list is in ascending order, and COM4 is in it although it is held.
    EXPECT_EQ(std::vector<int>(ports, ports + 4), (std::vector<int>{1, 4, 12, 0}));
    // One slot is kept for the closing zero, so an array of two takes only COM1 out of the three
    // ports.
    EXPECT_EQ(CComms::ListCommPorts(ports, 2), 1);
    EXPECT_EQ(std::vector<int>(ports, ports + 2), (std::vector<int>{1, 0}));

    CComms after;
    EXPECT_EQ(OpenLikeRobot(after, 12), CERR_NONE) << "listing leaves no port held";
}

TEST_F(PtyTest, PulledCableMakesTransfersFailWithCode) {
    PtyPort pty(dir, 5);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 5), CERR_NONE);
    ShortTimeouts(comms);
    // The far end goes away only after the port is open and configured, so the failure shows up in
    // the transfers and not in the open.
    pty.Close();

    const unsigned char data[] = {1, 2, 3};
    const int written = comms.Write(data, 3);
    EXPECT_NE(written, CERR_NONE);
    // Either code passes, since the test fixes only that the loss is reported, not which of the
    // two failures is seen.
    EXPECT_TRUE(written == CERR_WRITE || written == CERR_WRITE_NONE) << written;
    unsigned char buffer[4];
    const int read = comms.Read(buffer, 4);
    EXPECT_TRUE(read == CERR_READ || read == CERR_READ_NONE) << read;
    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
}

TEST_F(PtyTest, ChangeBaudRateReconfiguresOpenLine) {
    PtyPort pty(dir, 6);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 6), CERR_NONE);
    // Unlike SetBaud, which on an open port only stores the rate, this call changes the device as
    // well as the stored record.
    EXPECT_EQ(comms.ChangeBaudRate(9600), CERR_NONE);
    const termios line = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now.baud, 9600u);
}

TEST_F(PtyTest, DetachedHandleStaysUsable) {
    PtyPort pty(dir, 7);
    void* handle = nullptr;
    {
        CComms comms;
        ASSERT_EQ(OpenLikeRobot(comms, 7), CERR_NONE);
        // Fetched before Detach, because afterwards the object answers with the invalid handle.
        handle = comms.GetHandle();
        comms.Detach();
        EXPECT_EQ(comms.GetHandle(), commapi::INVALID_HANDLE_VALUE);
        EXPECT_EQ(comms.IsInitialized(), 0);
    }
    const unsigned char data[] = {'o', 'k'};
    commapi::DWORD written = 0;
    EXPECT_TRUE(commapi::WriteFile(handle, data, 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(pty.Read(2), (Bytes{'o', 'k'}));
    // After Detach the caller owns the handle and has to close it; the destructor that ran at the
    // end of the block left it open.
    commapi::CloseHandle(handle);
}

TEST_F(PtyTest, WriteOpensOnDemandAndMissingPortGivesNotOpen) {
    PtyPort pty(dir, 8);
    CComms comms;
    // The index counts from zero, so 7 selects COM8, the port published above. Nothing is opened
    // until the write.
    comms.CurrPort(7);
    const unsigned char byte = 'x';
    EXPECT_EQ(comms.Write(&byte, 1), CERR_NONE);
    EXPECT_EQ(pty.Read(1), Bytes{'x'});

    CComms missing;
    missing.CurrPort(8);  // COM9 leads nowhere
    EXPECT_EQ(missing.Write(&byte, 1), CERR_NOT_OPEN);
    EXPECT_EQ(missing.IsInitialized(), 0);
}

TEST_F(PtyTest, DeinstallReleasesPortForNextOwner) {
    PtyPort pty(dir, 9);
    CComms first;
    ASSERT_EQ(OpenLikeRobot(first, 9), CERR_NONE);
    EXPECT_EQ(first.Deinstall(), CERR_NONE);
    // The first object is still alive here, so it is Deinstall and not the destructor that frees
    // the port.
    CComms second;
    EXPECT_EQ(OpenLikeRobot(second, 9), CERR_NONE);
}

}  // namespace

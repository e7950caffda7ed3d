// The port object against real pseudo-terminals published as COM ports.

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "comms.h"
#include "pty_port.h"

namespace {

using Bytes = std::vector<unsigned char>;

class PtyTest : public ::testing::Test {
protected:
    // Every number leads nowhere unless a test maps it, so devices of this machine stay out.
    PtyTest() {
        for (int n = 1; n <= 255; ++n) {
            dir.Map(n, dir.path() + "/missing");
        }
    }

    // Opens COM<number> as the robot does.
    static int OpenLikeRobot(CComms& comms, int number) {
        char mode[64];
        std::snprintf(mode, sizeof mode, "COM%d: baud=115200 parity=N data=8 stop=1", number);
        return comms.SetCommPort(mode);
    }

    // Short time-outs keep reads that run out of bytes fast.
    static void ShortTimeouts(CComms& comms) {
        commapi::COMMTIMEOUTS timeouts{20, 0, 50, 0, 500};
        ASSERT_EQ(comms.SetTimeOut(&timeouts), CERR_NONE);
    }

    PortsDir dir;
};

TEST_F(PtyTest, RobotModeStringConfiguresRawLine) {
    PtyPort pty(dir, 3);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 3), CERR_NONE);
    EXPECT_EQ(comms.IsInitialized(), 1);

    const termios line = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

TEST_F(PtyTest, WrittenBytesArriveUnchanged) {
    PtyPort pty(dir, 1);
    CComms comms;
    ASSERT_EQ(OpenLikeRobot(comms, 1), CERR_NONE);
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
    EXPECT_EQ(comms.Read(buffer, 10, read), CERR_READ_PARTIAL);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{'a', 'b', 'c', 'd'}));

    EXPECT_EQ(comms.Read(buffer, 10), CERR_READ_NONE);
    EXPECT_EQ(comms.GetNumRead(), 0u);

    const Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    pty.Write(ten);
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

    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 1);
    EXPECT_EQ(ports[0], 4);
    EXPECT_EQ(ports[1], 0);

    const unsigned char byte = 0x42;
    EXPECT_EQ(holder.Write(&byte, 1), CERR_NONE) << "the holder is undisturbed";
    EXPECT_EQ(pty.Read(1), Bytes{0x42});
}

TEST_F(PtyTest, ListCommPortsListsMappedPtysAndSkipsMissingOnes) {
    PtyPort com1(dir, 1);
    PtyPort com4(dir, 4);
    PtyPort com12(dir, 12);
    CComms holder;
    ASSERT_EQ(OpenLikeRobot(holder, 4), CERR_NONE);

    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 3);
    EXPECT_EQ(std::vector<int>(ports, ports + 4), (std::vector<int>{1, 4, 12, 0}));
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
    pty.Close();

    const unsigned char data[] = {1, 2, 3};
    const int written = comms.Write(data, 3);
    EXPECT_NE(written, CERR_NONE);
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
    commapi::CloseHandle(handle);
}

TEST_F(PtyTest, WriteOpensOnDemandAndMissingPortGivesNotOpen) {
    PtyPort pty(dir, 8);
    CComms comms;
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
    CComms second;
    EXPECT_EQ(OpenLikeRobot(second, 9), CERR_NONE);
}

}  // namespace

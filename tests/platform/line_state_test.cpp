// The DCB on a real tty: what is set is what the line runs and what comes back.

#include <termios.h>

#include <cstring>
#include <string>

#include "case_name.h"
#include "platform_fixture.h"
#include "pty_baud.h"

using namespace commapi;

namespace {

// Applies line settings through a DCB and compares them with what the tty carries and with what
// the port reports back. The fixture supplies a pty before the port is opened, so a test can look
// at the line from the far side through its termios and its kernel speed. Tables drive legal
// settings, changes from one speed to another and illegal settings, and the illegal ones must
// leave both the tty and the reported DCB unchanged. A speed of 0 from the pty helper means that
// the rate cannot be read, and the speed checks are then skipped.
struct LineCase {
    DWORD baud;
    BYTE byteSize;
    // This also indexes the letters in the test name, so it must stay within 0 to 4.
    BYTE parity;
    BYTE stopBits;
    DWORD ctsFlow;
    DWORD rtsControl;
    DWORD dtrControl;
    DWORD outX;
    DWORD inX;
    tcflag_t parityBits;  // PARENB, PARODD, CMSPAR as the line should carry them
};

class LineState : public PlatformTest, public ::testing::WithParamInterface<LineCase> {};

// Starts from the port's current DCB, so fields that a case does not mention keep values the port
// itself reported. The read is checked with EXPECT because a fatal assertion cannot be used in a
// function that returns a value.
DCB MakeDcb(HANDLE handle, const LineCase& c) {
    DCB dcb{};
    EXPECT_TRUE(GetCommState(handle, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    dcb.fParity = c.parity != NOPARITY;
    dcb.fOutxCtsFlow = c.ctsFlow;
    dcb.fRtsControl = c.rtsControl;
    dcb.fDtrControl = c.dtrControl;
    dcb.fOutX = c.outX;
    dcb.fInX = c.inX;
    // termios has no field for these two limits, so they can come back only if the port remembers
    // them itself. The unequal values would expose a swap.
    dcb.XonLim = 1234;
    dcb.XoffLim = 321;
    dcb.EofChar = 0x1A;
    dcb.EvtChar = 0x7E;
    return dcb;
}

TEST_P(LineState, SetLineRunsItAndReadsBackTheSame) {
    const LineCase& c = GetParam();
    Open();
    DCB set = MakeDcb(m_handle, c);
    ASSERT_TRUE(SetCommState(m_handle, &set)) << "error " << GetLastError();

    // A pty keeps CS8 without PARENB whatever is asked; the rest of the frame it keeps.
    const termios tio = m_pty->SlaveTermios();
    // PARENB is masked out because the pty drops it. The other two bits still separate the kinds:
    // mark parity needs both, space parity CMSPAR alone, odd parity PARODD alone.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parityBits & (PARODD | CMSPAR));
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stopBits == TWOSTOPBITS);
    // The tty has one flag for both directions, so either request turns it on. The 300 baud case
    // (CTS only) and the 57600 case (RTS handshake only) look alike here, yet must read back
    // differently below, which the flag alone could not provide.
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.ctsFlow || c.rtsControl == RTS_CONTROL_HANDSHAKE);
    // IXON lets received XOFF stop our output, and IXOFF sends XOFF to stop the peer. The cases
    // with only one of outX and inX set would expose a mix-up.
    EXPECT_EQ((tio.c_iflag & IXON) != 0, c.outX != 0);
    EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.inX != 0);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    // With VMIN and VTIME both 0, a read on the tty returns at once even when nothing has arrived,
    // so the tty itself adds no waiting to the port's read time-outs.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    // A result of 0 skips just this check; the DCB read back below must still show the requested
    // rate.
    if (const unsigned baud = SlaveBaud(m_pty->master())) {
        EXPECT_EQ(baud, c.baud);
    }

    DCB got{};
    ASSERT_TRUE(GetCommState(m_handle, &got));
    EXPECT_EQ(got.DCBlength, sizeof(DCB));
    EXPECT_EQ(got.fBinary, 1u);
    EXPECT_EQ(got.BaudRate, c.baud);
    EXPECT_EQ(got.ByteSize, c.byteSize);
    EXPECT_EQ(got.Parity, c.parity);
    EXPECT_EQ(got.StopBits, c.stopBits);
    EXPECT_EQ(got.fParity, set.fParity);
    EXPECT_EQ(got.fOutxCtsFlow, c.ctsFlow);
    EXPECT_EQ(got.fRtsControl, c.rtsControl);
    EXPECT_EQ(got.fDtrControl, c.dtrControl);
    EXPECT_EQ(got.fOutX, c.outX);
    EXPECT_EQ(got.fInX, c.inX);
    EXPECT_EQ(got.XonLim, 1234);
    EXPECT_EQ(got.XoffLim, 321);
    EXPECT_EQ(got.EofChar, 0x1A);
    EXPECT_EQ(got.EvtChar, 0x7E);

    // A second round trip changes nothing.
    ASSERT_TRUE(SetCommState(m_handle, &got));
    DCB again{};
    ASSERT_TRUE(GetCommState(m_handle, &again));
    // Comparing raw bytes also covers fields not checked one by one above, which is why both
    // structures start zeroed.
    EXPECT_EQ(std::memcmp(&again, &got, sizeof(DCB)), 0);
}

// Together the cases cover 5 to 8 data bits and all five parities. 123457 and 31250 have no
// termios speed constant, so they also exercise custom rates.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineState,
    ::testing::Values(LineCase{115200, 8, NOPARITY, ONESTOPBIT, 0, RTS_CONTROL_DISABLE,
                               DTR_CONTROL_ENABLE, 0, 0, 0},
                      LineCase{9600, 7, EVENPARITY, TWOSTOPBITS, 0, RTS_CONTROL_ENABLE,
                               DTR_CONTROL_DISABLE, 1, 1, PARENB},
                      LineCase{300, 5, ODDPARITY, ONESTOPBIT, 1, RTS_CONTROL_ENABLE,
                               DTR_CONTROL_ENABLE, 0, 0, PARENB | PARODD},
                      LineCase{57600, 6, MARKPARITY, TWOSTOPBITS, 0, RTS_CONTROL_HANDSHAKE,
                               DTR_CONTROL_ENABLE, 0, 0, PARENB | PARODD | CMSPAR},
                      LineCase{4000000, 8, SPACEPARITY, ONESTOPBIT, 1, RTS_CONTROL_HANDSHAKE,
                               DTR_CONTROL_DISABLE, 1, 0, PARENB | CMSPAR},
                      LineCase{123457, 8, NOPARITY, ONESTOPBIT, 0, RTS_CONTROL_ENABLE,
                               DTR_CONTROL_ENABLE, 0, 0, 0},
                      LineCase{31250, 8, EVENPARITY, ONESTOPBIT, 0, RTS_CONTROL_DISABLE,
                               DTR_CONTROL_DISABLE, 0, 1, PARENB}),
    [](const auto& info) {
        // Baud, data bits, parity letter and stop bits, as a terminal program would show them.
        const LineCase& c = info.param;
        // The parity value picks the letter: EVENPARITY is 2, so 9600 baud with 7 data bits and
        // two stop bits becomes "9600_7E2". The string's order must match the constants from
        // NOPARITY to SPACEPARITY.
        return std::to_string(c.baud) + "_" + std::to_string(c.byteSize) + "NOEMS"[c.parity] +
               (c.stopBits == TWOSTOPBITS ? "2" : "1");
    });

TEST_F(PlatformTest, ArbitraryBaudReachesTheLine) {
    // Asked before the port is opened, merely to learn whether the kernel can report a rate at
    // all.
    const unsigned before = SlaveBaud(m_pty->master());
    if (before == 0) {
        GTEST_SKIP() << "no arbitrary-rate interface on this kernel";
    }
    Open();
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    dcb.BaudRate = 123457;
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    EXPECT_EQ(SlaveBaud(m_pty->master()), 123457u);
    // Going back to a standard rate must also leave custom-rate mode: the last check expects the
    // ordinary B19200 code in termios, not just the right number.
    dcb.BaudRate = 19200;
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    EXPECT_EQ(SlaveBaud(m_pty->master()), 19200u);
    const termios tio = m_pty->SlaveTermios();
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
}

struct SpeedChange {
    unsigned from;
    unsigned to;
};

class LineSpeedChange : public PlatformTest, public ::testing::WithParamInterface<SpeedChange> {};

// Input and output speed are one setting to the caller: neither may keep an earlier rate.
TEST_P(LineSpeedChange, BothDirectionsFollow) {
    if (SlaveBaud(m_pty->master()) == 0) {
        GTEST_SKIP() << "no arbitrary-rate interface on this kernel";
    }
    Open();
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    dcb.BaudRate = GetParam().from;
    // Puts the first rate on the line, so that a direction missed by the second change would still
    // show it.
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    dcb.BaudRate = GetParam().to;
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    // The two directions are read separately because a stale input rate would not show in the
    // output rate. For 123457 to 19200, both must be 19200.
    const SlaveSpeeds speeds = SlaveSpeedsOf(m_pty->master());
    EXPECT_EQ(speeds.output, GetParam().to);
    EXPECT_EQ(speeds.input, GetParam().to);
    DCB got{};
    ASSERT_TRUE(GetCommState(m_handle, &got));
    EXPECT_EQ(got.BaudRate, GetParam().to);
}

// The pairs cross between custom and standard rates in both directions and also stay within each
// kind, as in 123457 to 31250 and 9600 to 115200.
INSTANTIATE_TEST_SUITE_P(Rates, LineSpeedChange,
                         ::testing::Values(SpeedChange{123457, 19200}, SpeedChange{250000, 115200},
                                           SpeedChange{19200, 123457}, SpeedChange{123457, 31250},
                                           SpeedChange{9600, 115200}),
                         [](const auto& info) {
                             return std::to_string(info.param.from) + "_to_" +
                                    std::to_string(info.param.to);
                         });

// A plain function pointer is enough because the lambdas capture nothing. Each one should spoil a
// single field, so that a failure points to that field.
struct BadCase {
    const char* what;
    void (*spoil)(DCB&);
};

class IllegalLine : public PlatformTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(IllegalLine, FailsAndLeavesTheLineAsItWas) {
    Open();
    DCB good{};
    ASSERT_TRUE(GetCommState(m_handle, &good));
    good.BaudRate = 38400;
    good.ByteSize = 8;
    good.Parity = NOPARITY;
    good.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(m_handle, &good));
    // Read back so that good holds exactly what the port reports; the byte comparison at the end
    // would otherwise also catch differences between the request and the report.
    ASSERT_TRUE(GetCommState(m_handle, &good));
    const termios before = m_pty->SlaveTermios();

    // Everything but the spoiled field has just been accepted, so the refusal can come only from
    // that field.
    DCB bad = good;
    GetParam().spoil(bad);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetCommState(m_handle, &bad)) << GetParam().what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << GetParam().what;

    // Two views are compared: the termios flags show that no part of the bad request reached the
    // tty, and the DCB read afterwards shows that the port did not remember it either.
    const termios after = m_pty->SlaveTermios();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    DCB now{};
    ASSERT_TRUE(GetCommState(m_handle, &now));
    EXPECT_EQ(std::memcmp(&now, &good, sizeof(DCB)), 0);
}

// Some values lie just outside a range, such as 4 and 9 data bits or parity 5 after SPACEPARITY at
// 4. Others, such as 1.5 stop bits, DTR handshake and RTS toggle, are defined constants that this
// port refuses.
INSTANTIATE_TEST_SUITE_P(
    Values, IllegalLine,
    ::testing::Values(BadCase{"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
                      BadCase{"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
                      BadCase{"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
                      BadCase{"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
                      BadCase{"0 data bits", [](DCB& d) { d.ByteSize = 0; }},
                      BadCase{"baud 0", [](DCB& d) { d.BaudRate = 0; }},
                      BadCase{"parity 5", [](DCB& d) { d.Parity = 5; }},
                      BadCase{"parity 255", [](DCB& d) { d.Parity = 255; }},
                      BadCase{"DSR flow", [](DCB& d) { d.fOutxDsrFlow = 1; }},
                      BadCase{"DTR handshake",
                              [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
                      BadCase{"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }}),
    [](const auto& info) { return case_name::Text(info.param.what); });

TEST_F(PlatformTest, NullDcbFails) {
    Open();
    EXPECT_FALSE(SetCommState(m_handle, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetCommState(m_handle, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PlatformTest, SetupCommAcceptsAnyQueueSizes) {
    Open();
    EXPECT_TRUE(SetupComm(m_handle, 4096, 4096));
    // Sizes of 0 and 1 MiB must be accepted just like ordinary ones; only the return value is
    // checked.
    EXPECT_TRUE(SetupComm(m_handle, 0, 1 << 20));
}

TEST_F(PlatformTest, TimeoutsAreKeptPerHandle) {
    Open();
    // Five different values, in the order of the structure's fields, so that a swapped or dropped
    // field shows up in the checks below.
    COMMTIMEOUTS set{10, 20, 30, 40, 50};
    ASSERT_TRUE(SetCommTimeouts(m_handle, &set));
    COMMTIMEOUTS got{};
    ASSERT_TRUE(GetCommTimeouts(m_handle, &got));
    EXPECT_EQ(got.ReadIntervalTimeout, 10u);
    EXPECT_EQ(got.ReadTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 30u);
    EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 40u);
    EXPECT_EQ(got.WriteTotalTimeoutConstant, 50u);
    EXPECT_FALSE(SetCommTimeouts(m_handle, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

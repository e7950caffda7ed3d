// Control lines and line status on a pseudo-terminal, which has no modem lines: the line
// operations fail with their own codes, yet open the port on demand as they should.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "comms.h"
#include "pty_port.h"

namespace {

// COM numbers count from one and CurrPort from zero, so the tests select this port with 8.
constexpr int kComNumber = 9;

// No expected flag is needed, since each operation fails here and both flags stay 0.
struct PtyLineCase {
    const char* name;
    int (CComms::*operation)();
    int code;
};

void PrintTo(const PtyLineCase& c, std::ostream* out) {
    *out << c.name;
}

const PtyLineCase kPtyLineCases[] = {
    {"SetRTS", &CComms::SetRTS, CERR_SET_RTS}, {"ResetRTS", &CComms::ResetRTS, CERR_CLEAR_RTS},
    {"SetDTR", &CComms::SetDTR, CERR_SET_DTR}, {"ResetDTR", &CComms::ResetDTR, CERR_CLEAR_DTR},
    {"RtsOn", &CComms::RtsOn, CERR_SET_RTS},   {"RtsOff", &CComms::RtsOff, CERR_CLEAR_RTS},
    {"DtrOn", &CComms::DtrOn, CERR_SET_DTR},   {"DtrOff", &CComms::DtrOff, CERR_CLEAR_DTR},
};

// Members are built in declaration order, and pty takes dir in its constructor, so dir must come
// first; it is also destroyed last.
class PtyLines : public ::testing::TestWithParam<PtyLineCase> {
protected:
    PortsDir dir;
    PtyPort pty{dir, kComNumber};
};

TEST_P(PtyLines, OpenOnDemandThenFailWithTheirCode) {
    const PtyLineCase c = GetParam();
    CComms port;
    port.CurrPort(kComNumber - 1);
    // The code names the line step that failed. CERR_NOT_OPEN would mean that the open itself had
    // failed.
    EXPECT_EQ((port.*c.operation)(), c.code);
    EXPECT_EQ(port.IsInitialized(), 1);
    // For the operations that raise a line, 0 shows that a failed call records nothing.
    EXPECT_EQ(port.GetRTS(), 0);
    EXPECT_EQ(port.GetDTR(), 0);
    // The port stays usable.
    const unsigned char byte = 'k';
    EXPECT_EQ(port.Write(&byte, 1UL), CERR_NONE);
    EXPECT_EQ(pty.Read(1), std::vector<unsigned char>{'k'});
}

INSTANTIATE_TEST_SUITE_P(Operations, PtyLines, ::testing::ValuesIn(kPtyLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyLineStatus, MissingPortGivesNotOpen) {
    PortsDir dir;
    // The number maps to a path that does not exist, so the on-demand open fails and SetDTR never
    // reaches the line: CERR_NOT_OPEN, not CERR_SET_DTR.
    dir.Map(kComNumber, dir.path() + "/nothing-here");
    CComms port;
    port.CurrPort(kComNumber - 1);
    EXPECT_EQ(port.SetDTR(), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsInitialized(), 0);
}

TEST(PtyLineStatus, ModemStatusFailsAndErrorsAreClear) {
    PortsDir dir;
    PtyPort pty(dir, kComNumber);
    CComms port;
    port.CurrPort(kComNumber - 1);
    // Both refreshes are tried before Initialize because neither opens the port on demand.
    EXPECT_EQ(port.GetModemStatus(), CERR_NOT_OPEN);
    EXPECT_EQ(port.GetErrors(), CERR_NOT_OPEN);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // With no modem lines to read, the refresh fails and CTS and DSR keep their initial 0. The
    // error refresh below still succeeds, so the two do not depend on each other.
    EXPECT_EQ(port.GetModemStatus(), CERR_MODEM_STATUS);
    EXPECT_EQ(port.IsCts(), 0);
    EXPECT_EQ(port.IsDsr(), 0);
    EXPECT_EQ(port.GetErrors(), CERR_NONE);
    EXPECT_EQ(port.IsInputOverrun(), 0);
    EXPECT_EQ(port.IsOverrunError(), 0);
    EXPECT_EQ(port.IsParityError(), 0);
    EXPECT_EQ(port.IsFrameError(), 0);
    EXPECT_EQ(port.IsBreak(), 0);
}

}  // namespace

// Mode strings parsed on an object that holds a supplied handle, so they are only stored.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "case_name.h"
#include "comms_probe.h"
#include "fake_fixture.h"

namespace {

// Feeds mode strings to SetCommPort and reads the outcome back with GetCommPort. The table cases
// use an object that was given a handle and so counts as open: parsed values are stored and no
// port is opened. Each case starts from kStart and lists every field, so fields that must stay
// unchanged are checked too. Two separate tests cover a null string, which does nothing, and a
// closed object, where the string does open the port. Stored ports count from 0, so COM3 is 2.
void* const kSuppliedHandle = reinterpret_cast<void*>(0x10);

// What every case starts from: COM7, 19200 baud, 7 data bits, even parity, two stop bits.
constexpr comm_settings kStart{6, 19200, 7, 2, 2};

struct ModeCase {
    const char* mode;
    int result;
    comm_settings expected;
};

// GoogleTest finds this function by the type's namespace and uses it to show a failing case as its
// mode string, so it must stay beside ModeCase.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << '"' << c.mode << '"';
}

class ModeStringTest : public FakeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeStringTest, SetsFieldsOrRefusesWithoutChange) {
    CComms comms(kSuppliedHandle, nullptr);
    comm_settings start = kStart;
    ASSERT_EQ(comms.SetCommPort(&start), CERR_NONE);

    // The copy provides the writable char* that SetCommPort takes, and the untouched original is
    // there to compare it with afterwards.
    std::string mode = GetParam().mode;
    EXPECT_EQ(comms.SetCommPort(mode.data()), GetParam().result);
    EXPECT_EQ(mode, GetParam().mode) << "the string is only read";

    comm_settings now{};
    comms.GetCommPort(&now);
    const comm_settings& want = GetParam().expected;
    EXPECT_EQ(now.port, want.port);
    EXPECT_EQ(now.baud, want.baud);
    EXPECT_EQ(now.data_bits, want.data_bits);
    EXPECT_EQ(now.parity, want.parity);
    EXPECT_EQ(now.stop_bits, want.stop_bits);
    EXPECT_EQ(fake::Count("CreateFileA"), 0) << "an open port is not reopened";
}

// The stored port is the number after COM less one, and an unreadable number counts as 0: COM10x
// gives 9, COM-1 gives -2, COMx and the overlong number give -1. Baud and data bits differ, as an
// unreadable value there keeps the old one. Parity N, O, E, M, S is stored as 0 to 4, and stop
// bits 1, 1.5, 2 as 0, 1, 2. If both parity and stop bits are bad, parity is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeStringTest,
    ::testing::Values(
        // Complete strings, any case.
        ModeCase{"COM3: baud=115200 parity=N data=8 stop=1", CERR_NONE, {2, 115200, 8, 0, 0}},
        ModeCase{"com4: baud=57600 parity=e data=5 stop=2", CERR_NONE, {3, 57600, 5, 2, 2}},
        ModeCase{"Com5 BaUd=300 PARITY=o DATA=6 STOP=1.5", CERR_NONE, {4, 300, 6, 1, 1}},
        ModeCase{"stop=1 data=8 parity=m baud=1200 com2", CERR_NONE, {1, 1200, 8, 3, 0}},
        ModeCase{"parity=s", CERR_NONE, {6, 19200, 7, 4, 2}},
        ModeCase{"parity=None", CERR_NONE, {6, 19200, 7, 0, 2}},
        // The first occurrence of a key counts.
        ModeCase{"baud=1200 baud=2400", CERR_NONE, {6, 1200, 7, 2, 2}},
        // Port numbers.
        ModeCase{"baud=9600", CERR_NONE, {6, 9600, 7, 2, 2}},
        ModeCase{"COMx baud=9600", CERR_NONE, {-1, 9600, 7, 2, 2}},
        ModeCase{"COM", CERR_NONE, {-1, 19200, 7, 2, 2}},
        ModeCase{"COM 12", CERR_NONE, {11, 19200, 7, 2, 2}},
        ModeCase{"COM+3", CERR_NONE, {2, 19200, 7, 2, 2}},
        ModeCase{"COM-1", CERR_NONE, {-2, 19200, 7, 2, 2}},
        ModeCase{"COM10x", CERR_NONE, {9, 19200, 7, 2, 2}},
        ModeCase{"COM99999999999999999999", CERR_NONE, {-1, 19200, 7, 2, 2}},
        // Numbers that cannot be read keep the current value.
        ModeCase{"baud=fast", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"baud=", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"baud=-9600", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"baud=99999999999", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"baud= 4800bps", CERR_NONE, {6, 4800, 7, 2, 2}},
        ModeCase{"data=abc", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"data=99999999999", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"data= 6", CERR_NONE, {6, 19200, 6, 2, 2}},
        // Stop bits: what follows 1.5 and 2 is not examined.
        ModeCase{"stop=1.5xyz", CERR_NONE, {6, 19200, 7, 2, 1}},
        ModeCase{"stop=2abc", CERR_NONE, {6, 19200, 7, 2, 2}},
        ModeCase{"stop=1 ", CERR_NONE, {6, 19200, 7, 2, 0}},
        // Refused strings change nothing, not even the fields before the bad one.
        ModeCase{"COM9 baud=300 data=5 parity=x", CERR_BAD_PARITY, kStart},
        ModeCase{"parity=", CERR_BAD_PARITY, kStart},
        ModeCase{"parity=x stop=3", CERR_BAD_PARITY, kStart},
        ModeCase{"COM9 baud=300 stop=1.0", CERR_BAD_STOP_BITS, kStart},
        ModeCase{"stop=15", CERR_BAD_STOP_BITS, kStart},
        ModeCase{"stop=1,", CERR_BAD_STOP_BITS, kStart},
        ModeCase{"stop=3", CERR_BAD_STOP_BITS, kStart},
        ModeCase{"stop=", CERR_BAD_STOP_BITS, kStart}),
    [](const auto& info) { return case_name::Text(info.param.mode); });

TEST_F(FakeTest, NullModeStringChangesNothing) {
    CComms comms;
    comm_settings before{};
    comms.GetCommPort(&before);
    // The cast selects the mode string overload; a bare nullptr would fit the comm_settings
    // pointer equally well and not compile.
    EXPECT_EQ(comms.SetCommPort(static_cast<char*>(nullptr)), CERR_NONE);
    comm_settings after{};
    comms.GetCommPort(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
}

TEST_F(FakeTest, RobotModeStringOnClosedObjectOpensThatPort) {
    fake::AddPort(3);
    CComms comms;
    char mode[64];
    std::snprintf(mode, sizeof mode, "COM%d: baud=115200 parity=N data=8 stop=1", 3);
    ASSERT_EQ(comms.SetCommPort(mode), CERR_NONE);
    EXPECT_EQ(comms.IsInitialized(), 1);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, (comm_settings{2, 115200, 8, 0, 0}));
    const auto opens = fake::Calls("CreateFileA");
    ASSERT_EQ(opens.size(), 1u);
    // Opening uses the device path form even for a one-digit port, unlike listing, which asks for
    // COM1 to COM9 by their short names.
    EXPECT_EQ(opens[0].text, "\\\\.\\COM3");
}

}  // namespace

// Control lines and line status against the scripted layer, which has the modem lines and line
// errors that a pseudo-terminal lacks.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fake_port.h"
#include "port_probe.h"

using namespace commapi;

namespace {

// One row drives the three LineControl tests, so a new line operation needs only a new row. RTS
// and DTR rows differ in the getter, the opposite operation and the device field that the tests
// pick by rts.
struct LineOperation {
    const char* name;
    // A pointer to member lets one test body call each operation as (port.*op.operation)().
    int (CComms::*operation)();
    DWORD function;  // the escape code it asks for
    // Returned when the port is open but EscapeCommFunction fails; a port that cannot be opened
    // gives CERR_NOT_OPEN instead.
    int failure;
    bool rts;    // the line it sets: RTS, else DTR
    int result;  // the flag afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineOperation; without it a failure would print the struct as raw bytes.
void PrintTo(const LineOperation& op, std::ostream* out) {
    *out << op.name;
}

// The On/Off rows repeat the expectations of the Set/Reset rows, which holds both spellings to the
// same escape code, failure code and flag.
const LineOperation kLineOperations[] = {
    {"SetRTS", &CComms::SetRTS, SETRTS, CERR_SET_RTS, true, 1},
    {"ResetRTS", &CComms::ResetRTS, CLRRTS, CERR_CLEAR_RTS, true, 0},
    {"SetDTR", &CComms::SetDTR, SETDTR, CERR_SET_DTR, false, 1},
    {"ResetDTR", &CComms::ResetDTR, CLRDTR, CERR_CLEAR_DTR, false, 0},
    {"RtsOn", &CComms::RtsOn, SETRTS, CERR_SET_RTS, true, 1},
    {"RtsOff", &CComms::RtsOff, CLRRTS, CERR_CLEAR_RTS, true, 0},
    {"DtrOn", &CComms::DtrOn, SETDTR, CERR_SET_DTR, false, 1},
    {"DtrOff", &CComms::DtrOff, CLRDTR, CERR_CLEAR_DTR, false, 0},
};

class LineControl : public FakeLayerTest, public ::testing::WithParamInterface<LineOperation> {
protected:
    static int Flag(const CComms& port, const LineOperation& op) {
        return op.rts ? port.GetRTS() : port.GetDTR();
    }
    // Sets the flag to the opposite of what op leaves, through the other operation.
    static void Preset(CComms& port, const LineOperation& op) {
        if (op.rts) {
            // For SetRTS, result is 1, so ResetRTS runs and leaves 0. The call also opens the port
            // if it is closed, which both callers rely on.
            ASSERT_EQ(op.result ? port.ResetRTS() : port.SetRTS(), CERR_NONE);
        } else {
            ASSERT_EQ(op.result ? port.ResetDTR() : port.SetDTR(), CERR_NONE);
        }
        // Flags are 0 or 1, so 1 - result is the opposite state: 0 before SetRTS, 1 before
        // ResetRTS.
        ASSERT_EQ(Flag(port, op), 1 - op.result);
    }
};

// No Initialize here: the operation itself has to open the port before it can reach the line.
TEST_P(LineControl, OpensAClosedPortAndRecordsTheLine) {
    const LineOperation op = GetParam();
    CComms port;
    // CurrPort counts from zero, while the fake indexes its ports by COM number, hence the - 1.
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ((port.*op.operation)(), CERR_NONE);
    EXPECT_EQ(port.IsInitialized(), 1);
    EXPECT_EQ(fake::Calls("CreateFileA").at(0).c, 0u);  // a synchronous open
    // Taking the first recorded call also shows that the open issued no escape code of its own
    // before the operation's.
    EXPECT_EQ(fake::Calls("EscapeCommFunction").at(0).a, op.function);
    EXPECT_EQ(Flag(port, op), op.result);
    const fake::Device device = Device();
    EXPECT_EQ(op.rts ? device.rts : device.dtr, op.result == 1);
    EXPECT_TRUE(device.open);
}

TEST_P(LineControl, DriverRefusalKeepsTheFlag) {
    const LineOperation op = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    // This has to come before the failure is scripted, because the opposite operation needs a
    // working EscapeCommFunction.
    Preset(port, op);
    {
        // The inner block releases the lock before the operation calls into the scripted layer.
        auto lock = fake::Lock();
        fake::S().fail = {"EscapeCommFunction"};
    }
    EXPECT_EQ((port.*op.operation)(), op.failure);
    // The flag still has the preset value, so it is written only after the driver has accepted the
    // change. For SetRTS that means 0, not 1.
    EXPECT_EQ(Flag(port, op), 1 - op.result);
    EXPECT_EQ(port.IsInitialized(), 1);
}

TEST_P(LineControl, PortThatCannotOpenGivesNotOpen) {
    const LineOperation op = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    Preset(port, op);
    // Preset left the port open. Without this close the operation would use the open handle and
    // never meet the scripted open error.
    port.Deinstall();
    {
        auto lock = fake::Lock();
        fake::S().ports[kFakePort].openError = ERROR_SHARING_VIOLATION;
    }
    EXPECT_EQ((port.*op.operation)(), CERR_NOT_OPEN);
    // The preset value outlives both the close and the failed open.
    EXPECT_EQ(Flag(port, op), 1 - op.result);
    EXPECT_EQ(port.IsInitialized(), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, LineControl, ::testing::ValuesIn(kLineOperations),
                         [](const auto& info) { return std::string(info.param.name); });

class LineStatus : public FakeLayerTest {};

// The constructor argument 1 selects asynchronous mode, so the on-demand open must pass the
// overlapped flag and start the reader thread, where a synchronous port passes 0.
TEST_F(LineStatus, AsynchronousPortOpensOnDemandWithItsReader) {
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.SetDTR(), CERR_NONE);
    EXPECT_EQ(fake::Calls("CreateFileA").at(0).c, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(port.IsSecondThreadAlive(), 1);
    EXPECT_EQ(port.GetDTR(), 1);
}

TEST_F(LineStatus, DefaultsReportNothingUntilRefreshed) {
    CComms port;
    EXPECT_EQ(port.GetRTS(), 0);
    EXPECT_EQ(port.GetDTR(), 0);
    EXPECT_EQ(port.IsCts(), 0);
    EXPECT_EQ(port.IsDsr(), 0);
    EXPECT_EQ(port.IsInputOverrun(), 0);
    EXPECT_EQ(port.IsOverrunError(), 0);
    EXPECT_EQ(port.IsParityError(), 0);
    EXPECT_EQ(port.IsFrameError(), 0);
    EXPECT_EQ(port.IsBreak(), 0);
    // An open with the defaults raises DTR, yet the flags only record what was set by hand.
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_EQ(fake::Calls("SetCommState").at(0).dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(port.GetDTR(), 0);
    EXPECT_EQ(port.GetRTS(), 0);
}

// GetRTS and GetDTR return what the port object last recorded, not the state of the device, so
// closing does not reset them.
TEST_F(LineStatus, FlagsSurviveTheClose) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.SetRTS(), CERR_NONE);
    ASSERT_EQ(port.SetDTR(), CERR_NONE);
    port.Deinstall();
    EXPECT_EQ(port.GetRTS(), 1);
    EXPECT_EQ(port.GetDTR(), 1);
}

TEST_F(LineStatus, ModemStatusBits) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    // Unlike the line operations, a status refresh does not open a closed port.
    EXPECT_EQ(port.GetModemStatus(), CERR_NOT_OPEN);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The last case must leave both CTS and DSR on, because the checks after the loop expect the
    // kept value to be 1. Its ring bit shows that an unrelated bit does not disturb either test.
    const DWORD cases[] = {0, MS_CTS_ON, MS_DSR_ON, MS_CTS_ON | MS_DSR_ON | MS_RING_ON};
    for (DWORD bits : cases) {
        SCOPED_TRACE(bits);
        SetModemStatus(bits);
        EXPECT_EQ(port.GetModemStatus(), CERR_NONE);
        EXPECT_EQ(port.IsCts(), (bits & MS_CTS_ON) ? 1 : 0);
        EXPECT_EQ(port.IsDsr(), (bits & MS_DSR_ON) ? 1 : 0);
    }
    // A failed refresh or a closed port keeps the last value.
    SetModemStatus(0, true);
    // The scripted bits are 0 by now, so a 1 from IsCts can only be the value kept from the loop's
    // last case.
    EXPECT_EQ(port.GetModemStatus(), CERR_MODEM_STATUS);
    EXPECT_EQ(port.IsCts(), 1);
    port.Deinstall();
    EXPECT_EQ(port.GetModemStatus(), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsDsr(), 1);
}

struct ErrorBit {
    DWORD bit;
    int (CComms::*test)();
    const char* name;
};

// LineErrors walks this table both for its checks and for its test names, so an error missing here
// would go unchecked and unnamed.
const ErrorBit kErrorBits[] = {
    {CE_RXOVER, &CComms::IsInputOverrun, "RxOver"},
    {CE_OVERRUN, &CComms::IsOverrunError, "Overrun"},
    {CE_RXPARITY, &CComms::IsParityError, "Parity"},
    {CE_FRAME, &CComms::IsFrameError, "Frame"},
    {CE_BREAK, &CComms::IsBreak, "Break"},
};

class LineErrors : public FakeLayerTest, public ::testing::WithParamInterface<DWORD> {};

// Each error is reported once: the refresh also clears the driver's flags.
TEST_P(LineErrors, ReportedOnceAndOnlyTheirOwnTest) {
    const DWORD errors = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.GetErrors(), CERR_NOT_OPEN);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    {
        auto lock = fake::Lock();
        fake::S().ports[kFakePort].errors = errors;
    }
    EXPECT_EQ(port.GetErrors(), CERR_NONE);
    // Going through every row also catches a test that answers to a foreign bit: with CE_FRAME
    // alone, IsFrameError gives 1 and the other four give 0.
    for (const ErrorBit& e : kErrorBits) {
        EXPECT_EQ((port.*e.test)(), (errors & e.bit) ? 1 : 0) << "bit " << e.bit;
    }
    // Nothing sets the errors again, so this refresh finds them cleared and overwrites the stored
    // value with 0.
    EXPECT_EQ(port.GetErrors(), CERR_NONE);
    for (const ErrorBit& e : kErrorBits) {
        EXPECT_EQ((port.*e.test)(), 0) << "bit " << e.bit;
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, LineErrors,
                         ::testing::Values(CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK,
                                           CE_FRAME | CE_BREAK),
                         [](const auto& info) {
                             std::string name;
                             for (const ErrorBit& e : kErrorBits) {
                                 if ((info.param & e.bit) != 0) {
                                     // CE_FRAME | CE_BREAK first gives "Frame", then appends
                                     // "AndBreak", for the name "FrameAndBreak".
                                     name += name.empty() ? e.name : std::string("And") + e.name;
                                 }
                             }
                             return name;
                         });

TEST_F(LineStatus, FailedErrorRefreshKeepsTheLastValue) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    {
        auto lock = fake::Lock();
        fake::S().ports[kFakePort].errors = CE_FRAME;
    }
    ASSERT_EQ(port.GetErrors(), CERR_NONE);
    {
        // The failure is scripted only after one refresh has stored CE_FRAME; otherwise there
        // would be no value to keep.
        auto lock = fake::Lock();
        fake::S().fail = {"ClearCommError"};
    }
    EXPECT_EQ(port.GetErrors(), CERR_CLEAR_ERROR);
    EXPECT_EQ(port.IsFrameError(), 1);
    port.Deinstall();
    EXPECT_EQ(port.GetErrors(), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsFrameError(), 1);
}

}  // namespace

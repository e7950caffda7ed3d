// The synchronous open, line configuration, time-outs, transfers and closing, driven through the
// scripted platform layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "comms_probe.h"
#include "fake_fixture.h"

namespace {

using commapi::DCB;
using Names = std::vector<std::string>;

// The platform calls a clean-up is expected to make, in this order: two purges while the handle is
// still valid, then the close. The step cases append these to a failed open's calls, and the
// Deinstall test compares against them alone.
const Names kDeinstallCalls = {"PurgeComm", "PurgeComm", "CloseHandle"};

// Takes the first list by value, so the shared constants passed in stay unchanged while the second
// list is appended to the copy.
Names Concat(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One way for an open to fail. The name in failing is put into the scripted layer's fail set and
// also becomes the test's name suffix, so it has to be a plain identifier and differ from case to
// case.
struct StepCase {
    const char* failing;
    int result;
    Names calls;  // everything the open and its clean-up call
};

// GoogleTest finds this by argument-dependent lookup and prints the failing step in its messages
// instead of the bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.failing;
}

class OpenStepTest : public FakeTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OpenStepTest, EachStepHasItsCodeAndIsCleanedUp) {
    fake::AddPort(1);
    // The failure is scripted before the object opens anything, so the first call of that function
    // already fails.
    fake::S().fail.insert(GetParam().failing);
    CComms comms;
    EXPECT_EQ(comms.Initialize(), GetParam().result);
    EXPECT_EQ(fake::Names(), GetParam().calls);
    EXPECT_EQ(comms.IsInitialized(), 0);
    // A failed step must leave no handle behind. Together with the port's own open flag below,
    // this catches both a stale handle in the object and a handle that was never closed.
    EXPECT_EQ(comms.GetHandle(), commapi::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fake::S().ports[1].open);
}

// Here the open is triggered by Write on a closed port. Whichever step fails, the caller gets
// CERR_NOT_OPEN and not the step's own code, and no byte reaches WriteFile.
TEST_P(OpenStepTest, OpenOnDemandReportsNotOpen) {
    fake::AddPort(1);
    fake::S().fail.insert(GetParam().failing);
    CommsProbe comms;
    const unsigned char byte = 0x55;
    EXPECT_EQ(comms.Write(&byte, 1), CERR_NOT_OPEN);
    EXPECT_EQ(fake::Count("WriteFile"), 0);
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_FALSE(fake::S().ports[1].open);
    EXPECT_EQ(comms.m_rxBuffer, nullptr) << "the failed open was followed by Deinstall";
}

// The full open in call order. The step cases cut prefixes from it, so changing the order here
// moves every cut: for SetupComm, begin() + 2 gives CreateFileA and SetupComm, and the three
// clean-up names follow, five calls in all.
const Names kOpen = {"CreateFileA", "SetupComm", "SetCommTimeouts", "GetCommState", "SetCommState"};

// A failing CreateFileA expects no clean-up calls, because there is no handle to purge or close
// yet. Later steps expect the failing call itself, nothing after it from the open, and then the
// clean-up. SetupComm and SetCommState share one result code, so only the call list tells those
// two apart.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenStepTest,
    ::testing::Values(StepCase{"CreateFileA", CERR_OPEN, {"CreateFileA"}},
                      StepCase{"SetupComm", CERR_SET_STATE,
                               Concat({kOpen.begin(), kOpen.begin() + 2}, kDeinstallCalls)},
                      StepCase{"SetCommTimeouts", CERR_TIMEOUTS,
                               Concat({kOpen.begin(), kOpen.begin() + 3}, kDeinstallCalls)},
                      StepCase{"GetCommState", CERR_GET_STATE,
                               Concat({kOpen.begin(), kOpen.begin() + 4}, kDeinstallCalls)},
                      StepCase{"SetCommState", CERR_SET_STATE, Concat(kOpen, kDeinstallCalls)}),
    [](const auto& info) { return std::string(info.param.failing); });

TEST_F(FakeTest, OpenPassesFixedArguments) {
    fake::AddPort(3);
    CComms comms;
    // CurrPort counts from zero, so 2 selects COM3, the port added above and the name expected
    // below.
    comms.CurrPort(2);
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    EXPECT_EQ(fake::Names(), kOpen) << "no purge, no line control";
    // at(0) throws when no such call was logged, which fails the test instead of reading past the
    // end.
    const fake::Call open = fake::Calls("CreateFileA").at(0);
    EXPECT_EQ(open.text, "\\\\.\\COM3");
    EXPECT_EQ(open.a, commapi::GENERIC_READ | commapi::GENERIC_WRITE);
    EXPECT_EQ(open.b, 0u) << "exclusive";
    EXPECT_EQ(open.c, 0u) << "synchronous";
    const fake::Call setup = fake::Calls("SetupComm").at(0);
    EXPECT_EQ(setup.a, 4096u);
    EXPECT_EQ(setup.b, 4096u);
    EXPECT_EQ(comms.GetHandle(), open.handle);
}

// The open is still attempted, with the name UNKNOWN. No port is added here, so the call fails and
// the result is the ordinary CERR_OPEN, not a separate code for a bad number.
TEST_F(FakeTest, NegativePortOpensNothing) {
    CComms comms;
    comms.CurrPort(-1);
    EXPECT_EQ(comms.Initialize(), CERR_OPEN);
    EXPECT_EQ(fake::Calls("CreateFileA").at(0).text, "UNKNOWN");
}

TEST_F(FakeTest, SynchronousOpenAppliesFixedTimeoutsAndKeepsStoredOnes) {
    fake::AddPort(1);
    CommsProbe comms;
    // The closed port makes the call fail, yet the multiplier is stored: the next line finds 500
    // in the second and fourth fields and the defaults in the others.
    EXPECT_EQ(comms.SetTimeOut(500), CERR_TIMEOUTS) << "closed port";
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 500, 0, 500, 0));
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    const auto applied = fake::Calls("SetCommTimeouts");
    // The first logged call came from SetTimeOut on the closed port, the second from the open.
    // That is why index 1 is the one that shows what the open applied.
    ASSERT_EQ(applied.size(), 2u);
    // The open sends 1000 for both multipliers although 500 is stored, and the stored record must
    // come through the open unchanged.
    EXPECT_TRUE(SameTimeouts(applied[1].timeouts, 1000, 1000, 0, 1000, 0));
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 500, 0, 500, 0));
}

TEST_F(FakeTest, SetTimeOutRecordIsStoredAndApplied) {
    fake::AddPort(1);
    CommsProbe comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Five different values, so that a swapped or dropped field shows up.
    commapi::COMMTIMEOUTS timeouts{10, 20, 30, 40, 50};
    EXPECT_EQ(comms.SetTimeOut(&timeouts), CERR_NONE);
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 10, 20, 30, 40, 50));
    EXPECT_TRUE(SameTimeouts(fake::S().ports[1].timeouts, 10, 20, 30, 40, 50));

    // The plain number replaces both multipliers and nothing else: 10, 20, 30, 40, 50 becomes 10,
    // 7, 30, 7, 50. The interval and the two constants stay from the record given before.
    EXPECT_EQ(comms.SetTimeOut(7), CERR_NONE);
    EXPECT_TRUE(SameTimeouts(fake::S().ports[1].timeouts, 10, 7, 30, 7, 50));

    fake::S().fail.insert("SetCommTimeouts");
    EXPECT_EQ(comms.SetTimeOut(), CERR_TIMEOUTS);
}

TEST_F(FakeTest, MultiplierBeyondRecordRangeSaturates) {
    // Where unsigned long is as narrow as the record's fields, the sum below would wrap before it
    // ever reached SetTimeOut, so there would be nothing to test.
    if (sizeof(unsigned long) <= sizeof(commapi::DWORD)) {
        GTEST_SKIP() << "every multiplier fits the record";
    }
    fake::AddPort(1);
    CommsProbe comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Cut to 32 bits this would be 5.
    const unsigned long wide = std::numeric_limits<commapi::DWORD>::max() + 6ul;
    // The value passed is 4294967295 + 6 = 4294967301. It must be stored as the largest 32-bit
    // value in both multipliers, since a wrapped one would turn a very long time-out into a very
    // short one.
    EXPECT_EQ(comms.SetTimeOut(wide), CERR_NONE);
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0));
}

TEST_F(FakeTest, MissingTimeoutRecordIsRefusedWithoutChange) {
    fake::AddPort(1);
    CommsProbe comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // nullptr converts to a pointer but not to an integer, so this reaches the overload that takes
    // a record and not the one that takes a multiplier.
    EXPECT_EQ(comms.SetTimeOut(nullptr), CERR_TIMEOUTS);
    EXPECT_EQ(comms.GetTimeOut(nullptr), CERR_TIMEOUTS);
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 1000, 0, 1000, 0));
    EXPECT_EQ(fake::Count("SetCommTimeouts"), 1) << "only the open's";
    EXPECT_EQ(fake::Count("GetCommTimeouts"), 0);
}

TEST_F(FakeTest, GetTimeOutCopiesWhatWasReadOrWhatCallerGave) {
    fake::AddPort(1);
    CommsProbe comms;
    commapi::COMMTIMEOUTS given{1, 2, 3, 4, 5};
    // Reading fails on the closed port, but the caller's record is still copied into the object,
    // so a failed GetTimeOut changes the stored time-outs.
    EXPECT_EQ(comms.GetTimeOut(&given), CERR_TIMEOUTS) << "closed port";
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1, 2, 3, 4, 5));

    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Set directly in the scripted port after the open, so these values can only reach the caller
    // by being read from the platform.
    fake::S().ports[1].timeouts = {6, 7, 8, 9, 10};
    commapi::COMMTIMEOUTS read{};
    EXPECT_EQ(comms.GetTimeOut(&read), CERR_NONE);
    EXPECT_TRUE(SameTimeouts(read, 6, 7, 8, 9, 10));
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 6, 7, 8, 9, 10));
}

// A line as a driver might report it, with every field the rule owns set the wrong way.
DCB DirtyLine(unsigned parity) {
    DCB dcb{};
    // The length is expected to be carried over as read, so it gets a value that would stand out
    // if it were filled in afresh.
    dcb.DCBlength = 99;
    dcb.BaudRate = 110;
    dcb.fBinary = 0;
    // The parity flag is a parameter because the rule keeps it as read. One fixed value could not
    // tell keeping it from forcing it.
    dcb.fParity = parity;
    dcb.fOutxCtsFlow = 1;
    dcb.fOutxDsrFlow = 1;
    dcb.fDtrControl = commapi::DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = 1;
    dcb.fTXContinueOnXoff = 0;
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.fErrorChar = 1;
    dcb.fNull = 1;
    dcb.fRtsControl = commapi::RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = 1;
    // From here to the limits, and again from XonChar on, the fields belong to the driver. Each is
    // non-zero, so a configuration built from a cleared record would fail the comparison.
    dcb.fDummy2 = 0x1234;
    dcb.wReserved = 7;
    dcb.XonLim = 11;
    dcb.XoffLim = 22;
    // Data bits, parity and stop bits differ from what the tests configure, so a value left over
    // from the driver cannot pass for one that was written.
    dcb.ByteSize = 5;
    dcb.Parity = 3;
    dcb.StopBits = 1;
    dcb.XonChar = 1;
    dcb.XoffChar = 2;
    dcb.ErrorChar = 3;
    dcb.EofChar = 4;
    dcb.EvtChar = 5;
    dcb.wReserved1 = 9;
    return dcb;
}

// Compares a written record with the one read before it: flow control and character handling have
// fixed values, the driver's own fields are copied. Rate, data bits, parity, stop bits, DTR and
// RTS are left to the calling test, because they depend on the object's settings.
void ExpectRuleApplied(const DCB& dcb, const DCB& read) {
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, read.fParity) << "as read";
    EXPECT_EQ(dcb.DCBlength, read.DCBlength) << "as read";
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fDsrSensitivity, 0u);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fErrorChar, 0u);
    EXPECT_EQ(dcb.fNull, 0u);
    EXPECT_EQ(dcb.fAbortOnError, 0u);
    EXPECT_EQ(dcb.fDummy2, read.fDummy2);
    EXPECT_EQ(dcb.wReserved, read.wReserved);
    EXPECT_EQ(dcb.XonLim, read.XonLim);
    EXPECT_EQ(dcb.XoffLim, read.XoffLim);
    EXPECT_EQ(dcb.XonChar, read.XonChar);
    EXPECT_EQ(dcb.XoffChar, read.XoffChar);
    EXPECT_EQ(dcb.ErrorChar, read.ErrorChar);
    EXPECT_EQ(dcb.EofChar, read.EofChar);
    EXPECT_EQ(dcb.EvtChar, read.EvtChar);
    EXPECT_EQ(dcb.wReserved1, read.wReserved1);
}

TEST_F(FakeTest, OpenWritesLineConfigurationRule) {
    for (unsigned parityFlag : {0u, 1u}) {
        SCOPED_TRACE(parityFlag);
        // Each round starts with an empty call log and no ports, so at(0) below is this round's
        // SetCommState. The reset has to come before AddPort, or it would drop the port again.
        fake::Reset();
        const DCB read = DirtyLine(parityFlag);
        fake::AddPort(1).dcb = read;
        CComms comms;
        char mode[] = "COM1: baud=115200 parity=O data=7 stop=2";
        // SetCommPort opens the port itself, so no Initialize is needed before looking at what was
        // written.
        ASSERT_EQ(comms.SetCommPort(mode), CERR_NONE);
        const DCB written = fake::Calls("SetCommState").at(0).dcb;
        EXPECT_EQ(written.BaudRate, 115200u);
        EXPECT_EQ(written.ByteSize, 7);
        EXPECT_EQ(written.Parity, commapi::ODDPARITY);
        EXPECT_EQ(written.StopBits, commapi::TWOSTOPBITS);
        EXPECT_EQ(written.fDtrControl, commapi::DTR_CONTROL_ENABLE) << "DTR raised by default";
        EXPECT_EQ(written.fRtsControl, commapi::RTS_CONTROL_DISABLE) << "RTS low by default";
        ExpectRuleApplied(written, read);
    }
}

TEST_F(FakeTest, LineFlagsApplyToNextOpenAndResetAtClose) {
    fake::AddPort(1);
    CComms comms;
    // Set while the port is closed, both against their defaults: RTS is otherwise low and DTR
    // raised.
    comms.RtsControlEnable(1);
    comms.DtrControlEnable(0);
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // back() picks the newest configuration, which matters after the second open below, when the
    // log holds two.
    DCB written = fake::Calls("SetCommState").back().dcb;
    EXPECT_EQ(written.fRtsControl, commapi::RTS_CONTROL_ENABLE);
    EXPECT_EQ(written.fDtrControl, commapi::DTR_CONTROL_DISABLE);

    ASSERT_EQ(comms.Deinstall(), CERR_NONE);
    // The flags are not set again, so this open shows whether Deinstall put them back to RTS low
    // and DTR raised.
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    written = fake::Calls("SetCommState").back().dcb;
    EXPECT_EQ(written.fRtsControl, commapi::RTS_CONTROL_DISABLE);
    EXPECT_EQ(written.fDtrControl, commapi::DTR_CONTROL_ENABLE);
}

TEST_F(FakeTest, RateBeyondRecordRangeIsNotTruncatedIntoAnotherRate) {
    fake::AddPort(1);
    CComms comms;
    // The first field is the port counted from zero, so 0 is COM1; the rate and the data bits
    // follow.
    comm_settings settings{0, std::numeric_limits<unsigned long>::max(), 8, 0, 0};
    ASSERT_EQ(comms.SetCommPort(&settings), CERR_NONE);
    EXPECT_EQ(fake::Calls("SetCommState").at(0).dcb.BaudRate, 0xFFFFFFFFu);
}

TEST_F(FakeTest, ChangeBaudRateOnClosedPortFailsAndKeepsRate) {
    CommsProbe comms;
    // Unlike Write, a rate change does not open the port on demand. It fails as a failed read of
    // the line state does, and the stored rate stays at its default of 19200.
    EXPECT_EQ(comms.ChangeBaudRate(9600), CERR_GET_STATE);
    EXPECT_EQ(comms.m_nBaud, 19200u);
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
}

TEST_F(FakeTest, ChangeBaudRateReconfiguresOpenLine) {
    const DCB read = DirtyLine(1);
    fake::AddPort(1);
    CComms comms;
    comms.RtsControlEnable(1);
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Swapped in after the open, so the rate change has to read the line again to carry the
    // driver's fields over. A record remembered from the open would fail ExpectRuleApplied.
    fake::S().ports[1].dcb = read;
    EXPECT_EQ(comms.ChangeBaudRate(9600), CERR_NONE);
    const DCB written = fake::Calls("SetCommState").back().dcb;
    EXPECT_EQ(written.BaudRate, 9600u);
    // The object's own 8, 0 and 0 must replace the 5, 3 and 1 that the line reports, although only
    // the rate was asked to change.
    EXPECT_EQ(written.ByteSize, 8);
    EXPECT_EQ(written.Parity, 0);
    EXPECT_EQ(written.StopBits, 0);
    // The flag set before the open is still in force, so a rate change must not drop RTS.
    EXPECT_EQ(written.fRtsControl, commapi::RTS_CONTROL_ENABLE);
    ExpectRuleApplied(written, read);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now.baud, 9600u);
}

TEST_F(FakeTest, ChangeBaudRateFailures) {
    fake::AddPort(1);
    CommsProbe comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Assigning replaces the whole set, so exactly one step fails at a time. It is done after the
    // open, which needs both functions to work.
    fake::S().fail = {"GetCommState"};
    EXPECT_EQ(comms.ChangeBaudRate(1200), CERR_GET_STATE);
    // The two failures differ in what they leave behind: if the line cannot be read the old rate
    // stays, but once it was read the new rate is stored even when writing it fails.
    EXPECT_EQ(comms.m_nBaud, 19200u);
    fake::S().fail = {"SetCommState"};
    EXPECT_EQ(comms.ChangeBaudRate(2400), CERR_SET_STATE);
    EXPECT_EQ(comms.m_nBaud, 2400u) << "the new rate stays stored";
    EXPECT_EQ(comms.IsInitialized(), 1);
}

// Shared by the read and write tests. The field counted is what the object must report afterwards,
// which is 0 when the call itself fails, whatever the cap. The count must fit the fixed buffers in
// the tests: below 16 for reads, at most 4 for writes.
struct TransferCase {
    unsigned long count;
    commapi::DWORD cap;  // bytes the device lets through per call
    bool platformFails;
    int result;
    unsigned long counted;
};

// "4Of10" when the device lets 4 of 10 bytes through, "Fails" when the call itself fails.
std::string TransferCaseName(const ::testing::TestParamInfo<TransferCase>& info) {
    // A failing case gets one fixed name. Test names must be unique within a suite, so each suite
    // can hold only one such case.
    if (info.param.platformFails) {
        return "Fails";
    }
    // The template argument is spelled out because cap and count may have different types, from
    // which std::min could not deduce one.
    return std::to_string(std::min<unsigned long>(info.param.cap, info.param.count)) + "Of" +
           std::to_string(info.param.count);
}

class ReadTest : public FakeTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(ReadTest, ResultFollowsCountRead) {
    fake::AddPort(1);
    // Eleven bytes wait while the cases ask for ten, so a read that takes too much would bring in
    // the x.
    fake::Feed(1, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'x'});
    fake::S().ports[1].readCap = GetParam().cap;
    CComms comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    if (GetParam().platformFails) {
        fake::S().fail.insert("ReadFile");
    }
    unsigned char buffer[16] = {};
    // A value no case expects, so the checks below prove that the count was written, even where it
    // must be 0.
    unsigned long read = 12345;
    EXPECT_EQ(comms.Read(buffer, GetParam().count, read), GetParam().result);
    EXPECT_EQ(read, GetParam().counted);
    EXPECT_EQ(comms.GetNumRead(), GetParam().counted);
    // The zero-filled buffer ends the string after the bytes received. With a cap of 4 it reads
    // 0123, which also shows that nothing was written past the count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)),
              std::string("0123456789").substr(0, GetParam().counted));
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadTest,
                         ::testing::Values(TransferCase{10, 10, false, CERR_NONE, 10},
                                           TransferCase{10, 4, false, CERR_READ_PARTIAL, 4},
                                           TransferCase{10, 0, false, CERR_READ_NONE, 0},
                                           TransferCase{10, 10, true, CERR_READ, 0}),
                         TransferCaseName);

class WriteTest : public FakeTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(WriteTest, ResultFollowsCountWritten) {
    fake::AddPort(1);
    fake::S().ports[1].writeCap = GetParam().cap;
    CComms comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    if (GetParam().platformFails) {
        // Added only after the open, so the failure belongs to the transfer alone.
        fake::S().fail.insert("WriteFile");
    }
    unsigned char data[] = {1, 2, 3, 4};
    unsigned long written = 12345;
    EXPECT_EQ(comms.Write(data, GetParam().count, written), GetParam().result);
    EXPECT_EQ(written, GetParam().counted);
    EXPECT_EQ(comms.GetNumWritten(), GetParam().counted);
    // The device must hold exactly the leading bytes that were counted: with a cap of 2 that is 1
    // and 2, and nothing when the call fails.
    EXPECT_EQ(fake::S().ports[1].output,
              std::vector<unsigned char>(
                  data, data + (GetParam().platformFails ? 0 : GetParam().counted)));
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteTest,
                         ::testing::Values(TransferCase{4, 4, false, CERR_NONE, 4},
                                           TransferCase{4, 2, false, CERR_WRITE_PARTIAL, 2},
                                           TransferCase{4, 0, false, CERR_WRITE_NONE, 0},
                                           TransferCase{4, 4, true, CERR_WRITE, 0}),
                         TransferCaseName);

// The parameter goes to the probe's constructor: 0 for synchronous, 1 for asynchronous mode.
class NullBufferTest : public FakeTest, public ::testing::WithParamInterface<int> {};

// A read without a destination fails in either mode and leaves the received bytes waiting.
TEST_P(NullBufferTest, ReadIsRefusedAndBytesStayQueued) {
    fake::AddPort(1);
    CommsProbe comms(GetParam());
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    const unsigned char sent[] = {'a', 'b', 'c'};
    // The waiting bytes sit in different places: in asynchronous mode they are put straight into
    // the object's own queue, in synchronous mode they wait in the scripted device.
    if (GetParam()) {
        comms.Enqueue(sent, 3);
    } else {
        fake::Feed(1, {'a', 'b', 'c'});
    }
    // Planted so that the 0 expected below proves the refused read resets the count, and was not
    // simply there before.
    comms.m_numRead = 77;
    EXPECT_EQ(comms.Read(nullptr, 3), CERR_READ);
    EXPECT_EQ(comms.GetNumRead(), 0u);
    EXPECT_EQ(fake::Count("ReadFile"), 0) << "nothing asked of the platform";

    unsigned char buffer[3] = {};
    // The same three bytes must still come out, so the refused read took none of them.
    EXPECT_EQ(comms.Read(buffer, 3), CERR_NONE);
    EXPECT_EQ(comms.GetNumRead(), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
}

TEST_P(NullBufferTest, WriteFromNothingIsRefused) {
    fake::AddPort(1);
    CommsProbe comms(GetParam());
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    comms.m_numWritten = 77;
    EXPECT_EQ(comms.Write(nullptr, 3), CERR_WRITE);
    EXPECT_EQ(comms.GetNumWritten(), 0u);
    EXPECT_EQ(fake::Count("WriteFile"), 0) << "nothing asked of the platform";
    EXPECT_TRUE(fake::S().ports[1].output.empty());
    // A null pointer is refused only when there is something to write; with a count of zero the
    // call succeeds.
    EXPECT_EQ(comms.Write(nullptr, 0), CERR_NONE) << "nothing to write is no fault";
    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
}

INSTANTIATE_TEST_SUITE_P(Modes, NullBufferTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? "Asynchronous" : "Synchronous";
                         });

TEST_F(FakeTest, ReadOnClosedPortDoesNotOpen) {
    fake::AddPort(1);
    CommsProbe comms;
    comms.m_numRead = 77;
    // The contents do not matter, as a read on a closed port fails before it transfers anything.
    // It also leaves the earlier count alone, while a read refused for its null buffer sets it to
    // 0.
    unsigned char buffer[4];
    EXPECT_EQ(comms.Read(buffer, sizeof buffer), CERR_NOT_OPEN);
    EXPECT_EQ(comms.GetNumRead(), 77u) << "untouched";
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
}

TEST_F(FakeTest, WriteOpensClosedPortOnDemand) {
    fake::AddPort(1);
    CComms comms;
    const unsigned char data[] = {0xAA, 0x55};
    EXPECT_EQ(comms.Write(data, 2), CERR_NONE);
    EXPECT_EQ(comms.IsInitialized(), 1);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments.
    EXPECT_EQ(fake::S().ports[1].output, (std::vector<unsigned char>{0xAA, 0x55}));
}

// No port is added, so the open that Write starts cannot succeed.
TEST_F(FakeTest, WriteToMissingPortReportsNotOpen) {
    CComms comms;
    const unsigned char data[] = {0xAA};
    EXPECT_EQ(comms.Write(data, 1), CERR_NOT_OPEN);
    EXPECT_EQ(comms.IsInitialized(), 0);
}

TEST_F(FakeTest, PurgesNeedOpenPortAndReportFailure) {
    fake::AddPort(1);
    CComms comms;
    EXPECT_EQ(comms.PurgeRcvBuffer(), CERR_NOT_OPEN);
    EXPECT_EQ(comms.PurgeTransmitBuffer(), CERR_NOT_OPEN);
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    EXPECT_EQ(comms.PurgeRcvBuffer(), CERR_NONE);
    EXPECT_EQ(comms.PurgeTransmitBuffer(), CERR_NONE);
    const auto purges = fake::Calls("PurgeComm");
    ASSERT_EQ(purges.size(), 2u);
    // The receive purge passes 0x0A and the transmit purge 0x05. Deinstall is expected to send the
    // same two values in the same order.
    EXPECT_EQ(purges[0].a, 0x0Au);
    EXPECT_EQ(purges[1].a, 0x05u);
    fake::S().fail.insert("PurgeComm");
    // The port is still open, so a purge the platform refuses has to be told apart from one on a
    // closed port, which gives CERR_NOT_OPEN.
    EXPECT_EQ(comms.PurgeRcvBuffer(), CERR_PURGE);
    EXPECT_EQ(comms.PurgeTransmitBuffer(), CERR_PURGE);
}

TEST_F(FakeTest, DeinstallPurgesClosesAndResets) {
    fake::AddPort(1);
    CommsProbe comms;
    // Settings, time-out and both line flags are moved off their defaults, so that what Deinstall
    // keeps can be told from what it resets.
    comm_settings settings{0, 4800, 7, 2, 1};
    ASSERT_EQ(comms.SetCommPort(&settings), CERR_NONE);
    comms.SetTimeOut(250);
    comms.RtsControlEnable(1);
    comms.DtrControlEnable(0);
    unsigned char byte = 1;
    ASSERT_EQ(comms.Write(&byte, 1), CERR_NONE);
    fake::Feed(1, {7, 8});
    unsigned char buffer[2];
    ASSERT_EQ(comms.Read(buffer, 2), CERR_NONE);
    // Written directly through the probe, because these fields are expected to outlive the close
    // and need values that can be recognised.
    comms.m_rts = 1;
    comms.m_dtr = 1;
    comms.m_modemStatus = 0x30;
    comms.m_commErrors = 0x08;
    // Saved now, because the object gives up its handle when it closes. The log is then cleared so
    // that it holds only what Deinstall calls.
    void* handle = comms.GetHandle();
    fake::S().calls.clear();

    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
    EXPECT_EQ(fake::Names(), kDeinstallCalls);
    EXPECT_EQ(fake::Calls("PurgeComm").at(0).a, 0x0Au);
    EXPECT_EQ(fake::Calls("PurgeComm").at(1).a, 0x05u);
    EXPECT_EQ(fake::Calls("CloseHandle").at(0).handle, handle);
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(comms.GetHandle(), commapi::INVALID_HANDLE_VALUE);
    EXPECT_EQ(comms.GetNumWritten(), 0u);
    EXPECT_EQ(comms.GetNumRead(), 0u);
    EXPECT_EQ(comms.m_rxBuffer, nullptr);
    EXPECT_EQ(comms.m_rxSize, 4097u) << "the next asynchronous open allocates this size";
    // The requests for the next open go back to their defaults, RTS off and DTR on, while the
    // states and status values below are left as they were.
    EXPECT_EQ(comms.m_rtsControl, 0);
    EXPECT_EQ(comms.m_dtrControl, 1);
    EXPECT_EQ(comms.m_rts, 1) << "line states last set are kept";
    EXPECT_EQ(comms.m_dtr, 1);
    EXPECT_EQ(comms.m_modemStatus, 0x30u);
    EXPECT_EQ(comms.m_commErrors, 0x08u);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, settings) << "settings survive";
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 250, 0, 250, 0));

    // A second close is refused and must not close the handle again, so the count of CloseHandle
    // stays at one.
    EXPECT_EQ(comms.UnInitializePort(), CERR_NOT_OPEN);
    EXPECT_EQ(fake::Count("CloseHandle"), 1);
}

// Counts what reaches the overridable operations, to show which paths go through them.
class CountingComms : public CComms {
public:
    int initializeCalls = 0;
    int writeCalls = 0;
    int Initialize() override {
        ++initializeCalls;
        // The qualified name calls the base version directly; a plain call would come back here
        // without end.
        return CComms::Initialize();
    }
    // Declaring this overload hides the base class's other Write overloads, so the using
    // declaration below is needed to keep them callable on this type.
    int Write(const unsigned char* data, unsigned long count) override {
        ++writeCalls;
        return CComms::Write(data, count);
    }
    using CComms::Write;
};

TEST_F(FakeTest, CallsGoThroughOverriddenOperations) {
    fake::AddPort(1);
    CountingComms comms;
    EXPECT_EQ(comms.InitializePort(), CERR_NONE);
    EXPECT_EQ(comms.initializeCalls, 1);
    unsigned char data[] = {1, 2, 3};
    unsigned long written = 0;
    // Called through the base type with three arguments, an overload this class does not override.
    // The count of one shows that it passes its work on to the virtual two-argument Write.
    CComms& base = comms;
    EXPECT_EQ(base.Write(data, 3, written), CERR_NONE);
    EXPECT_EQ(comms.writeCalls, 1);
    EXPECT_EQ(written, 3u);
}

}  // namespace

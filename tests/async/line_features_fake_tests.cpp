// Break, flow control, ring and carrier, and the event-loop wait handle against the scripted
// layer, which has the modem lines, break state and refusals that a pseudo-terminal lacks.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "comms.h"
#include "fake_port.h"

using namespace commapi;

namespace {

// These tests drive a CComms port against the scripted fake layer and check both sides of each
// operation: the code the port returns, and the calls and device state that the fake recorded. A
// test usually selects the port, opens it, scripts a refusal or a device state, runs the operation
// and then reads the records back. The base fixture resets the fake before each test, so call
// counts start from zero and cover the whole test, the open included.
class LineFeatures : public FakeLayerTest {
protected:
    // Replaces the whole set of failing calls rather than adding to it: a second FailCalls lifts
    // the refusals of the first, and an empty set lifts them all. The lock is needed because an
    // asynchronous port's reader thread may be using the same state.
    static void FailCalls(std::set<std::string> names) {
        auto lock = fake::Lock();
        fake::S().fail = std::move(names);
    }
    // Needs at least one recorded SetCommState, because back() on an empty list is undefined. The
    // DCB is returned by value, so it outlives the temporary list of calls.
    static DCB LastLine() { return fake::Calls("SetCommState").back().dcb; }
};

// Break

struct BreakCase {
    const char* name;
    // A member pointer lets one test body run both operations, as (port.*c.operation)().
    int (CComms::*operation)();
    const char* platformCall;
    int failure;
    bool breakOn;  // the device's state afterwards
};

// GoogleTest finds PrintTo by argument-dependent lookup and shows the case's name in a failure
// message instead of the bytes of the struct.
void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

const BreakCase kBreakCases[] = {
    {"SetBreak", &CComms::SetBreak, "SetCommBreak", CERR_SET_BREAK, true},
    {"ClearBreak", &CComms::ClearBreak, "ClearCommBreak", CERR_CLEAR_BREAK, false},
};

class BreakControl : public LineFeatures, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakControl, ReachesTheDriverOnlyWhenOpen) {
    const BreakCase c = GetParam();
    CComms port;
    // CurrPort takes an index counted from zero, so COM3 is selected with 2.
    port.CurrPort(kFakePort - 1);
    // A break is no reason to open a port.
    EXPECT_EQ((port.*c.operation)(), CERR_NOT_OPEN);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    {
        auto lock = fake::Lock();
        // Puts the device in the opposite state first, so the final check cannot pass on a state
        // that was there already: ClearBreak starts with the break on and must end with it off.
        fake::S().ports[kFakePort].breakOn = !c.breakOn;
    }
    EXPECT_EQ((port.*c.operation)(), CERR_NONE);
    EXPECT_EQ(fake::Count(c.platformCall), 1);
    EXPECT_EQ(Device().breakOn, c.breakOn);
}

TEST_P(BreakControl, DriverRefusalGivesItsCode) {
    const BreakCase c = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    FailCalls({c.platformCall});
    EXPECT_EQ((port.*c.operation)(), c.failure);
    // A refused break is an error of that one call; the port stays open.
    EXPECT_EQ(port.IsInitialized(), 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, BreakControl, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SendBreakCase {
    const char* name;
    unsigned long milliseconds;
    DWORD held;  // what Sleep is asked for
};

void PrintTo(const SendBreakCase& c, std::ostream* out) {
    *out << c.name;
}

class SendBreak : public LineFeatures, public ::testing::WithParamInterface<SendBreakCase> {};

TEST_P(SendBreak, HoldsTheBreakForItsTimeThenClearsIt) {
    const SendBreakCase c = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The number of calls so far is also the index of the first call SendBreak makes, so the three
    // entries from here on can be checked by position.
    const std::size_t before = fake::Calls().size();
    EXPECT_EQ(port.SendBreak(c.milliseconds), CERR_NONE);
    const std::vector<fake::Call> calls = fake::Calls();
    ASSERT_EQ(calls.size(), before + 3);
    EXPECT_EQ(calls[before].name, "SetCommBreak");
    EXPECT_EQ(calls[before + 1].name, "Sleep");
    EXPECT_EQ(calls[before + 1].a, c.held);
    EXPECT_EQ(calls[before + 2].name, "ClearCommBreak");
    EXPECT_FALSE(Device().breakOn);
}

// Zero asks for the standard 250 ms. The last case does not fit in a DWORD: cutting 0x1FFFFFFFF to
// 32 bits would give 0xFFFFFFFF, which Sleep takes as INFINITE, so the expected value is the
// longest finite wait, 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Durations, SendBreak,
    ::testing::Values(SendBreakCase{"Standard", 0, 250}, SendBreakCase{"Short", 1, 1},
                      SendBreakCase{"Given", 400, 400},
                      SendBreakCase{"BeyondADword", 0x1FFFFFFFFul, 0xFFFFFFFEu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineFeatures, SendBreakStopsAtTheFirstRefusal) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.SendBreak(10), CERR_NOT_OPEN);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    FailCalls({"SetCommBreak"});
    EXPECT_EQ(port.SendBreak(10), CERR_SET_BREAK);
    // With the break refused there is nothing to hold or to clear, so neither later step may run.
    EXPECT_EQ(fake::Count("Sleep"), 0);
    EXPECT_EQ(fake::Count("ClearCommBreak"), 0);
    // A break that will not clear is reported as such, and the line is left in it.
    FailCalls({"ClearCommBreak"});
    // This FailCalls replaced the earlier set, so SetCommBreak works again and the break really
    // goes on before the clear is refused.
    EXPECT_EQ(port.SendBreak(10), CERR_CLEAR_BREAK);
    EXPECT_TRUE(Device().breakOn);
}

// Flow control

struct FlowCase {
    const char* name;
    int mode;
    DWORD outxCtsFlow;
    DWORD rtsControl;  // with RtsControlEnable(1)
    DWORD outX;
    DWORD inX;
};

void PrintTo(const FlowCase& c, std::ostream* out) {
    *out << c.name;
}

const FlowCase kFlowCases[] = {
    {"None", COMMS_FLOW_NONE, 0, RTS_CONTROL_ENABLE, 0, 0},
    {"RtsCts", COMMS_FLOW_RTS_CTS, 1, RTS_CONTROL_HANDSHAKE, 0, 0},
    {"XonXoff", COMMS_FLOW_XON_XOFF, 0, RTS_CONTROL_ENABLE, 1, 1},
};

class FlowControl : public LineFeatures, public ::testing::WithParamInterface<FlowCase> {
protected:
    // The trace text names the step or the previous mode in each failure, since one test calls
    // this several times. The XON and XOFF characters are checked only when the mode uses them;
    // the other modes leave them open.
    static void ExpectLine(const DCB& dcb, const FlowCase& c, const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(dcb.fOutxCtsFlow, c.outxCtsFlow);
        EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
        EXPECT_EQ(dcb.fOutX, c.outX);
        EXPECT_EQ(dcb.fInX, c.inX);
        EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
        if (c.outX) {
            EXPECT_EQ(dcb.XonChar, 0x11);
            EXPECT_EQ(dcb.XoffChar, 0x13);
        }
    }
};

// The mode is set once, while the port is closed, and must then show up in the line settings
// written by every route: the open from a mode string, a baud rate change, a reopen and an
// asynchronous open.
TEST_P(FlowControl, KeptByEveryOpenAndReconfiguration) {
    const FlowCase c = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    port.RtsControlEnable(1);
    ASSERT_EQ(port.SetFlowControl(c.mode), CERR_NONE);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);  // stored while closed
    EXPECT_EQ(port.GetFlowControl(), c.mode);

    char mode[] = "COM3: baud=57600 parity=N data=8 stop=1";
    ASSERT_EQ(port.SetCommPort(mode), CERR_NONE);
    ExpectLine(LastLine(), c, "SetCommPort");
    ASSERT_EQ(port.ChangeBaudRate(9600), CERR_NONE);
    ExpectLine(LastLine(), c, "ChangeBaudRate");
    // 9600 differs from the 57600 of the mode string, which proves that the settings just checked
    // came from ChangeBaudRate and not from the earlier open.
    EXPECT_EQ(LastLine().BaudRate, 9600u);

    port.Deinstall();
    port.RtsControlEnable(1);  // Deinstall puts the control flags back to their defaults
    ASSERT_EQ(port.InitializePort(), CERR_NONE);
    ExpectLine(LastLine(), c, "reopen");

    port.Deinstall();
    port.RtsControlEnable(1);
    ASSERT_EQ(port.SetAsyncMode(), CERR_NONE);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    ExpectLine(LastLine(), c, "asynchronous open");
    EXPECT_EQ(port.GetFlowControl(), c.mode);
}

TEST_P(FlowControl, AppliedAtOnceToAnOpenLineAndOnlyItsFlowFields) {
    const FlowCase c = GetParam();
    CComms port;
    port.CurrPort(kFakePort - 1);
    port.RtsControlEnable(1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    {
        // Changed behind the object's back: a flow change must not undo it.
        auto lock = fake::Lock();
        // The rate is written to the device only, so it survives only if SetFlowControl starts
        // from the line's current settings and not from values the object remembers.
        fake::S().ports[kFakePort].dcb.BaudRate = 4800;
    }
    // From each other mode, so that every field is seen to change.
    for (const FlowCase& from : kFlowCases) {
        // Going from a mode to itself would show no field changing. Each mode is therefore reached
        // from the two others: RtsCts from None and from XonXoff.
        if (from.mode == c.mode) {
            continue;
        }
        ASSERT_EQ(port.SetFlowControl(from.mode), CERR_NONE);
        ASSERT_EQ(port.SetFlowControl(c.mode), CERR_NONE);
        ExpectLine(LastLine(), c, from.name);
        EXPECT_EQ(LastLine().BaudRate, 4800u);
    }
    EXPECT_EQ(port.GetFlowControl(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, FlowControl, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineFeatures, UnknownFlowModeIsRefusedAndChangesNothing) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_XON_XOFF), CERR_NONE);
    // The port is still closed here, so the mode is checked when it is stored and not left for the
    // next open to discover.
    for (int mode : {-1, 3, 0x7fffffff}) {
        EXPECT_EQ(port.SetFlowControl(mode), CERR_FLOW_CONTROL) << mode;
    }
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // Counted after the open, which writes line settings itself; the refused mode must add no
    // further write.
    const std::size_t lines = fake::Calls("SetCommState").size();
    EXPECT_EQ(port.SetFlowControl(3), CERR_FLOW_CONTROL);
    EXPECT_EQ(fake::Calls("SetCommState").size(), lines);
    EXPECT_EQ(port.GetFlowControl(), COMMS_FLOW_XON_XOFF);
}

TEST_F(LineFeatures, RefusedFlowModeKeepsTheStoredOne) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // Fails the reading of the current settings and then the writing of the new ones, each alone.
    // In both cases the stored mode and the device must stay as they were.
    for (const char* call : {"GetCommState", "SetCommState"}) {
        SCOPED_TRACE(call);
        FailCalls({call});
        EXPECT_EQ(port.SetFlowControl(COMMS_FLOW_RTS_CTS), CERR_FLOW_CONTROL);
        EXPECT_EQ(port.GetFlowControl(), COMMS_FLOW_NONE);
        EXPECT_EQ(Device().dcb.fOutxCtsFlow, 0u);
    }
    // The next reconfiguration does not sneak the refused mode in.
    FailCalls({});
    // Reconfiguring applies the stored mode, so a refused mode that had been stored after all
    // would turn up here as fOutxCtsFlow 1.
    ASSERT_EQ(port.ChangeBaudRate(38400), CERR_NONE);
    EXPECT_EQ(LastLine().fOutxCtsFlow, 0u);
}

struct RtsCase {
    const char* name;
    int (CComms::*operation)();
    int failure;
};

TEST_F(LineFeatures, RtsBelongsToTheHandshakeUnderRtsCts) {
    const RtsCase cases[] = {
        {"SetRTS", &CComms::SetRTS, CERR_SET_RTS},
        {"ResetRTS", &CComms::ResetRTS, CERR_CLEAR_RTS},
        {"RtsOn", &CComms::RtsOn, CERR_SET_RTS},
        {"RtsOff", &CComms::RtsOff, CERR_CLEAR_RTS},
    };
    CComms port;
    port.CurrPort(kFakePort - 1);
    // No Initialize comes first: SetRTS succeeds on a closed port, unlike the break calls, which
    // return CERR_NOT_OPEN. It also raises RTS, so the loop below can see whether a refused
    // ResetRTS or RtsOff changed it.
    ASSERT_EQ(port.SetRTS(), CERR_NONE);
    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_RTS_CTS), CERR_NONE);
    // SetRTS may have used EscapeCommFunction already, so the refused calls are measured against
    // this count and not against zero.
    const int escapes = fake::Count("EscapeCommFunction");
    for (const RtsCase& c : cases) {
        EXPECT_EQ((port.*c.operation)(), c.failure) << c.name;
        EXPECT_EQ(port.GetRTS(), 1) << c.name;
    }
    EXPECT_EQ(fake::Count("EscapeCommFunction"), escapes);
    // DTR is still the caller's, and RTS is again once the handshake is off.
    EXPECT_EQ(port.ResetDTR(), CERR_NONE);
    // RtsControlEnable is not called in this test, so leaving the handshake gives
    // RTS_CONTROL_DISABLE and not the RTS_CONTROL_ENABLE of the flow cases above.
    ASSERT_EQ(port.SetFlowControl(COMMS_FLOW_NONE), CERR_NONE);
    EXPECT_EQ(LastLine().fRtsControl, RTS_CONTROL_DISABLE);  // as RtsControlEnable left it
    EXPECT_EQ(port.ResetRTS(), CERR_NONE);
    EXPECT_EQ(port.GetRTS(), 0);
}

// Ring indicator and carrier detect

TEST_F(LineFeatures, RingAndCarrierFollowTheModemStatus) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.IsRing(), 0);
    EXPECT_EQ(port.IsDcd(), 0);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The all-on case comes last on purpose: the failed refresh after the loop needs lines that
    // were read as on, to show that they are kept.
    const DWORD cases[] = {MS_RING_ON,
                           MS_RLSD_ON,
                           MS_RING_ON | MS_RLSD_ON,
                           MS_CTS_ON | MS_DSR_ON,
                           0,
                           MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON};
    for (DWORD bits : cases) {
        SCOPED_TRACE(bits);
        SetModemStatus(bits);
        ASSERT_EQ(port.GetModemStatus(), CERR_NONE);
        EXPECT_EQ(port.IsRing(), (bits & MS_RING_ON) ? 1 : 0);
        EXPECT_EQ(port.IsDcd(), (bits & MS_RLSD_ON) ? 1 : 0);
        EXPECT_EQ(port.IsCts(), (bits & MS_CTS_ON) ? 1 : 0);
        EXPECT_EQ(port.IsDsr(), (bits & MS_DSR_ON) ? 1 : 0);
    }
    // A failed refresh keeps what was read last, as for CTS and DSR.
    SetModemStatus(0, true);
    // The fake now reports no lines on and also refuses the read. Had the port taken the new
    // value, or cleared its own on failure, ring and carrier would read 0.
    EXPECT_EQ(port.GetModemStatus(), CERR_MODEM_STATUS);
    EXPECT_EQ(port.IsRing(), 1);
    EXPECT_EQ(port.IsDcd(), 1);
}

// The wait handle's event in asynchronous mode; the descriptors themselves are tested on ptys.

class WaitHandle : public LineFeatures {
protected:
    // A timeout of zero makes this a poll: it tells whether the event is signalled now and does
    // not block.
    static bool Ready(std::intptr_t handle) {
        return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
    }
    // Puts the bytes straight into the receive ring, so the tests need not wait for the reader
    // thread to deliver them.
    static void Store(CComms& port, const std::string& text) {
        port.Enqueue(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    // Reads at most count bytes and cuts the result to what arrived: asking for 10 with two left
    // gives those two. The check is an EXPECT because ASSERT can only be used in functions that
    // return void.
    static std::string Take(CComms& port, unsigned long count) {
        std::string out(count, '\0');
        unsigned long got = 0;
        EXPECT_EQ(port.Read(reinterpret_cast<unsigned char*>(out.data()), count, got), CERR_NONE);
        out.resize(got);
        return out;
    }
};

TEST_F(WaitHandle, NoneForAClosedPortAndNothingMadeUntilAsked) {
    CComms port(1);
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.GetWaitHandle(), -1);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);  // asking does not open
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    Store(port, "abc");
    EXPECT_EQ(Take(port, 3), "abc");
    // Storing three bytes and reading them all fills and empties the ring, yet without a request
    // for the handle there is no event to create, set or reset.
    EXPECT_EQ(fake::Count("CreateWaitableEventA"), 0);
    EXPECT_EQ(fake::Count("SetEvent"), 0);
    EXPECT_EQ(fake::Count("ResetEvent"), 0);
}

TEST_F(WaitHandle, SynchronousModeHandsOutThePortsOwn) {
    CComms port;
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_EQ(port.GetWaitHandle(), kFakePort);  // what the fake gives for the port
    EXPECT_EQ(fake::Count("CreateWaitableEventA"), 0);
}

TEST_F(WaitHandle, ReadyExactlyWhileTheRingHoldsBytes) {
    CComms port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    const std::intptr_t handle = port.GetWaitHandle();
    ASSERT_NE(handle, -1);
    // Asking again gives the same handle, and the count below shows that no second event was made
    // for it.
    EXPECT_EQ(port.GetWaitHandle(), handle);
    EXPECT_EQ(fake::Count("CreateWaitableEventA"), 1);
    EXPECT_FALSE(Ready(handle));

    Store(port, "hello");
    EXPECT_TRUE(Ready(handle));
    Store(port, "!");
    EXPECT_EQ(Take(port, 4), "hell");
    EXPECT_TRUE(Ready(handle));  // level: still bytes to read
    EXPECT_EQ(Take(port, 10), "o!");
    EXPECT_FALSE(Ready(handle));

    Store(port, "x");
    unsigned char peeked = 0;
    ASSERT_EQ(port.PeekChar(&peeked), CERR_NONE);
    EXPECT_TRUE(Ready(handle));  // a peek reads nothing
    port.FlushReceiveBuffer();
    EXPECT_FALSE(Ready(handle));

    Store(port, "y");
    // Changing the buffer size drops the unread byte, so the event must be reset here just as
    // after a read that empties the ring.
    ASSERT_EQ(port.SetBufferSize(64), CERR_NONE);
    EXPECT_FALSE(Ready(handle));

    // An overrun loses bytes but leaves some to read.
    Store(port, std::string(100, 'z'));
    EXPECT_TRUE(Ready(handle));
    // The 100 bytes exceed the ring of 64. The test leaves open how many survive; asking for as
    // many as were stored is enough to empty the ring.
    EXPECT_FALSE(Take(port, 100).empty());
    EXPECT_FALSE(Ready(handle));
}

TEST_F(WaitHandle, MadeReadyWhenBytesWaitAlready) {
    CComms port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    Store(port, "early");
    // No store follows the request, so the event has to take its first state from the bytes
    // already in the ring.
    const std::intptr_t handle = port.GetWaitHandle();
    ASSERT_NE(handle, -1);
    EXPECT_TRUE(Ready(handle));
}

TEST_F(WaitHandle, DeinstallSignalsThenClosesIt) {
    CComms port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    const auto handle = reinterpret_cast<HANDLE>(port.GetWaitHandle());
    port.Deinstall();
    // Collects the calls made on this event in order. Nothing was stored, so the one SetEvent
    // comes from the close, and it must precede CloseHandle so that a waiting event loop is woken
    // while the handle still exists.
    std::vector<std::string> onIt;
    for (const fake::Call& call : fake::Calls()) {
        if (call.handle == handle && call.name != "GetEventWaitHandle") {
            onIt.push_back(call.name);
        }
    }
    EXPECT_EQ(onIt, (std::vector<std::string>{"CreateWaitableEventA", "SetEvent", "CloseHandle"}));
    EXPECT_EQ(port.GetWaitHandle(), -1);
    // The next open makes a new one on request.
    ASSERT_EQ(port.SetAsyncMode(), CERR_NONE);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    const std::intptr_t again = port.GetWaitHandle();
    EXPECT_NE(again, -1);
    EXPECT_NE(again, reinterpret_cast<std::intptr_t>(handle));
}

TEST_F(WaitHandle, NoEventMeansNoHandle) {
    CComms port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    FailCalls({"CreateWaitableEventA"});
    EXPECT_EQ(port.GetWaitHandle(), -1);
    // The ring works on without it, and a later request may succeed.
    Store(port, "ok");
    EXPECT_EQ(Take(port, 2), "ok");
    FailCalls({});
    // The earlier failure is not remembered: each request without an event tries to create one.
    EXPECT_NE(port.GetWaitHandle(), -1);
}

}  // namespace

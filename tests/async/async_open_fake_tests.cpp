// The asynchronous open and close against the scripted layer: each failure's code and clean-up,
// the calls and arguments of a successful open, and how the close waits for the reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "fake_port.h"
#include "port_probe.h"
#include "recording_target.h"

using namespace commapi;

namespace {

// One row is one run of the parameterised test: the given occurrence of call is made to fail, and
// Initialize must then return code. The ReadEvent row, for instance, lets the first CreateEventA
// through and fails the second.
struct OpenFailure {
    const char* name;
    const char* call;  // the platform call that fails
    int occurrence;    // which of its calls fails, counted from 1
    int code;
    bool staysAsync;  // the device had not been opened, so the close leaves the mode chosen
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// OpenFailure; without it a failed row is printed as raw bytes.
void PrintTo(const OpenFailure& f, std::ostream* out) {
    *out << f.name << " (" << f.call << " #" << f.occurrence << " fails)";
}

// The rows follow the order in which a successful open makes its calls. Two rows share
// CERR_SET_STATE, so the code alone does not tell SetupComm from SetCommState.
const OpenFailure kOpenFailures[] = {
    {"WriteEvent", "CreateEventA", 1, CERR_WRITE_EVENT, true},
    {"ReadEvent", "CreateEventA", 2, CERR_READ_EVENT, true},
    {"Device", "CreateFileA", 1, CERR_OPEN, true},
    {"QueueSizes", "SetupComm", 1, CERR_SET_STATE, false},
    {"Purge", "PurgeComm", 1, CERR_OPEN_PURGE, false},
    {"ReadLine", "GetCommState", 1, CERR_GET_STATE, false},
    {"WriteLine", "SetCommState", 1, CERR_SET_STATE, false},
    {"Timeouts", "SetCommTimeouts", 1, CERR_TIMEOUTS, false},
    {"Thread", "BeginThread", 1, CERR_THREAD, false},
};

class AsyncOpenFailure : public FakeLayerTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(AsyncOpenFailure, ReturnsItsCodeAndReleasesEverything) {
    const OpenFailure failure = GetParam();
    int seen = 0;
    // The name is compared first, so seen counts only matching calls. With occurrence 2 the first
    // match gives 1 and passes, the second gives 2 and fails, and later ones pass again.
    fake::S().failIf = [&](const fake::Call& call) {
        return call.name == failure.call && ++seen == failure.occurrence;
    };
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    EXPECT_EQ(port.Initialize(), failure.code);

    EXPECT_EQ(port.IsInitialized(), 0);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(port.AsyncMode(), failure.staysAsync ? 1 : 0);
    EXPECT_EQ(port.LockReady(), 0);
    EXPECT_EQ(port.ReadEvent(), nullptr);
    EXPECT_EQ(port.WriteEvent(), nullptr);
    EXPECT_FALSE(port.HasStorage());
    EXPECT_FALSE(Device().open);
    // No reader ever ran, and the close did not wait for one.
    EXPECT_EQ(fake::Count("Sleep"), 0);
    // The count is one in every row, even when the first event fails: the lock is made before the
    // events and must be deleted on each path.
    EXPECT_EQ(fake::Count("InitializeCriticalSection"), 1);
    EXPECT_EQ(fake::Count("DeleteCriticalSection"), 1);
    std::vector<HANDLE> closed;
    for (const fake::Call& call : fake::Calls("CloseHandle")) {
        closed.push_back(call.handle);
    }
    // An event that was never created has a null handle and nothing to close. In the ReadEvent row
    // the write event already exists, so its handle must be among the closed ones.
    for (const fake::Call& call : fake::Calls("CreateEventA")) {
        if (call.handle != nullptr) {
            EXPECT_NE(std::find(closed.begin(), closed.end(), call.handle), closed.end());
        }
    }
}

// The row names become test name suffixes, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, AsyncOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class AsyncOpen : public FakeLayerTest {};

TEST_F(AsyncOpen, OpenOnDemandReportsAFailedOpenAsNotOpen) {
    fake::S().fail = {"SetupComm"};
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    const unsigned char byte = 'x';
    // Write opens the closed port itself. Its caller gets CERR_NOT_OPEN, not the CERR_SET_STATE
    // that Initialize returns for the same SetupComm failure.
    EXPECT_EQ(port.Write(&byte, 1UL), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsInitialized(), 0);
    EXPECT_EQ(port.AsyncMode(), 0);
}

TEST_F(AsyncOpen, ConfiguresThePortAndStartsTheReader) {
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    port.RtsControlEnable(1);
    EXPECT_EQ(port.SetTimeOut(500UL), CERR_TIMEOUTS);  // closed: stored for the open
    ASSERT_EQ(port.SetBufferSize(16), CERR_NONE);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The reader logs its calls from its own thread after the start delay. Comparing the log
    // before it reaches WaitCommEvent could miss the last four names.
    ASSERT_TRUE(WaitForCalls("WaitCommEvent", 1));

    EXPECT_EQ(port.IsInitialized(), 1);
    EXPECT_EQ(port.IsSecondThreadAlive(), 1);
    // The request for 16 bytes does not make the ring that small: it gets 4097, one more than the
    // queue size given to SetupComm.
    EXPECT_EQ(port.StorageSize(), 4097u);
    const std::vector<std::string> expected = {
        "SetCommTimeouts",  // the closed port's SetTimeOut
        "InitializeCriticalSection", "CreateEventA", "CreateEventA", "CreateFileA", "SetupComm",
        "PurgeComm", "GetCommState", "SetCommState", "SetCommTimeouts", "BeginThread",
        // the reader thread
        "ClearCommError", "PurgeComm", "SetCommMask", "WaitCommEvent"};
    EXPECT_EQ(fake::Names({"Sleep"}), expected);

    const fake::Call open = fake::Calls("CreateFileA").at(0);
    EXPECT_EQ(open.text, "\\\\.\\COM3");
    EXPECT_EQ(open.a, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(open.b, 0u);
    EXPECT_EQ(open.c, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL);
    for (const fake::Call& event : fake::Calls("CreateEventA")) {
        EXPECT_EQ(event.a, 1u);  // manual reset
        EXPECT_EQ(event.b, 0u);  // not signalled
    }
    const fake::Call setup = fake::Calls("SetupComm").at(0);
    EXPECT_EQ(setup.a, 4096u);
    EXPECT_EQ(setup.b, 4096u);
    // This covers both purges, the one in the open and the one the reader makes after its delay,
    // which drops input that arrived meanwhile.
    for (const fake::Call& purge : fake::Calls("PurgeComm")) {
        EXPECT_EQ(purge.a, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }
    const DCB dcb = fake::Calls("SetCommState").at(0).dcb;
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.fParity, 1u);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    // Index 0 is the failed call on the closed port; index 1 is the open applying the stored
    // value. With a multiplier of 500 and a constant of 0, reading 10 bytes may take 10 * 500 =
    // 5000 ms in total.
    const COMMTIMEOUTS applied = fake::Calls("SetCommTimeouts").at(1).timeouts;
    EXPECT_EQ(applied.ReadIntervalTimeout, 1000u);
    EXPECT_EQ(applied.ReadTotalTimeoutMultiplier, 500u);
    EXPECT_EQ(applied.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(applied.WriteTotalTimeoutMultiplier, 500u);
    EXPECT_EQ(applied.WriteTotalTimeoutConstant, 0u);
    EXPECT_EQ(fake::Calls("BeginThread").at(0).a, 4096u);
    EXPECT_EQ(fake::Calls("Sleep").at(0).a, 1000u);
    EXPECT_EQ(fake::Calls("SetCommMask").at(0).a, EV_RXCHAR);
}

TEST_F(AsyncOpen, CloseStopsTheReaderAndReturnsToSynchronousMode) {
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    RecordingTarget target;
    port.SetHWND(&target);
    port.SetAsyncTimeOut(7);
    port.Set_WM_COMM_RXCHAR(2001);
    port.Set_WM_COMM_BUFFER_OVERLOAD(2002);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The reader must have reached its wait, so that the close has to wake it rather than catch it
    // in the start delay.
    ASSERT_TRUE(WaitForCalls("WaitCommEvent", 1));

    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(port.IsInitialized(), 0);
    EXPECT_EQ(port.AsyncMode(), 0);
    EXPECT_EQ(port.Window(), nullptr);
    EXPECT_EQ(port.AsyncTimeOut(), 0u);
    EXPECT_EQ(port.RxcharId(), 2001u);
    EXPECT_EQ(port.OverloadId(), 2002u);
    EXPECT_FALSE(Device().open);
    const std::vector<fake::Call> masks = fake::Calls("SetCommMask");
    ASSERT_EQ(masks.size(), 2u);
    // The first mask is the reader's own. Setting the mask to 0 makes a pending WaitCommEvent
    // return, which lets the reader end.
    EXPECT_EQ(masks[1].a, 0u);
    // The next open is synchronous.
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_EQ(fake::Calls("CreateFileA").back().c, 0u);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
}

// A close during the reader's start delay waits until the delay is over and the reader has
// ended: nothing is released while it could still touch it.
TEST_F(AsyncOpen, CloseDuringStartDelayWaitsForTheReader) {
    std::mutex mutex;
    std::condition_variable released;
    bool closing = false;
    // Both threads come through this hook. The reader's 1000 ms delay is held until the close
    // sleeps while waiting for it, so the two overlap whatever the scheduling. The close must
    // sleep for some other length, or both would block here.
    fake::S().onSleep = [&](DWORD ms) {
        std::unique_lock lock(mutex);
        if (ms == 1000) {
            released.wait(lock, [&] { return closing; });
        } else {
            closing = true;
            released.notify_all();
        }
    };
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    ASSERT_TRUE(WaitForCalls("Sleep", 1));
    EXPECT_EQ(port.IsSecondThreadAlive(), 1);
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);

    std::vector<std::string> names = fake::Names({"Sleep"});
    // base() points one past the match, so this gives the last index plus one, or 0 if the name is
    // absent: in A, B, A it gives 3 for A. Both sides of the comparison are shifted alike.
    const auto lastOf = [&](const std::string& name) {
        return std::find(names.rbegin(), names.rend(), name).base() - names.begin();
    };
    // The reader finished its start-up and ended without waiting; the handle closed after.
    EXPECT_EQ(fake::Count("WaitCommEvent"), 0);
    EXPECT_LT(lastOf("SetCommMask"), lastOf("CloseHandle"));
    // The reader's own mask comes last, so a 0 set earlier by the close would be overwritten. The
    // reader therefore has to notice the close itself before it waits.
    EXPECT_EQ(fake::Calls("SetCommMask").back().a, EV_RXCHAR);
    // The hook refers to locals of this test, so it is cleared before they go out of scope.
    fake::S().onSleep = nullptr;
}

TEST_F(AsyncOpen, OpenOnAnAlreadyOpenPortIsRefused) {
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_EQ(port.Initialize(), CERR_ALREADY_OPEN);
    // The mode decides the flags given to CreateFileA, so it cannot change while the device is
    // open.
    EXPECT_EQ(port.SetAsyncMode(), CERR_ALREADY_OPEN);
    EXPECT_EQ(fake::Count("CreateFileA"), 1);
}

}  // namespace

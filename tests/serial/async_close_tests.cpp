// Closing an asynchronous port: the reader is stopped before anything it uses goes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "comms_probe.h"
#include "fake_fixture.h"

namespace {

using namespace commapi;

class NullTarget : public MessageTarget {
public:
    void PostCommMessage(UINT, WPARAM, LPARAM) noexcept override {}
};

// Puts the probe in the state of an asynchronous open on COM1 with a reader of our own: it waits
// for line events until told to stop, then marks its last use of the port with ClearCommError.
std::thread OpenWithReader(CommsProbe& comms) {
    HANDLE port = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    comms.m_hComm = port;
    comms.m_portOpen = 1;
    comms.m_asyncMode = 1;
    InitializeCriticalSection(&comms.m_cs);
    comms.m_csReady = 1;
    comms.m_ovRead.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    comms.m_ovWrite.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetCommMask(port, EV_RXCHAR);
    comms.m_threadRun = 1;
    comms.m_thread = 42;
    return std::thread([&comms, port] {
        while (comms.m_threadRun) {
            DWORD mask = 0;
            WaitCommEvent(port, &mask, nullptr);
        }
        ClearCommError(port, nullptr, nullptr);
        comms.m_thread = 0;
    });
}

TEST_F(FakeTest, DeinstallStopsReaderBeforeReleasing) {
    fake::AddPort(1);
    NullTarget target;
    CommsProbe comms;
    std::thread reader = OpenWithReader(comms);
    comms.SetHWND(&target);
    comms.SetAsyncTimeOut(30);
    comms.Set_WM_COMM_RXCHAR(2000);

    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
    reader.join();

    const auto names = fake::Names({"Sleep", "WaitCommEvent"});
    const auto at = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    const auto wake = std::find_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "SetCommMask"; });
    ASSERT_NE(wake, names.end());
    EXPECT_EQ(fake::Calls("SetCommMask").back().a, 0u) << "the reader is woken by mask 0";
    // The purge that empties the input queue; aborts of pending reads may come before it.
    const auto clearing = [] {
        const std::vector<fake::Call> calls = fake::Calls();
        std::size_t index = 0;
        for (const fake::Call& call : calls) {
            if (call.name == "Sleep" || call.name == "WaitCommEvent") {
                continue;
            }
            if (call.name == "PurgeComm" && (call.a & PURGE_RXCLEAR)) {
                return static_cast<std::ptrdiff_t>(index);
            }
            ++index;
        }
        return static_cast<std::ptrdiff_t>(index);
    }();
    EXPECT_LT(at("ClearCommError"), clearing) << "the reader ended before the purge";
    EXPECT_LT(clearing, at("DeleteCriticalSection"));
    EXPECT_EQ(fake::Count("CloseHandle"), 3) << "port and both events";
    EXPECT_EQ(fake::Count("DeleteCriticalSection"), 1);

    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(comms.m_asyncMode, 0) << "closing leaves synchronous mode";
    EXPECT_EQ(comms.m_csReady, 0);
    EXPECT_EQ(comms.m_ovRead.hEvent, nullptr);
    EXPECT_EQ(comms.m_ovWrite.hEvent, nullptr);
    EXPECT_EQ(comms.m_hwnd.load(), nullptr);
    EXPECT_EQ(comms.m_asyncTimeOut, 0u);
    EXPECT_EQ(comms.m_wmRxChar.load(), 2000u) << "message ids are kept";
    EXPECT_EQ(comms.IsSecondThreadAlive(), 0);
}

TEST_F(FakeTest, DeinstallOfClosedAsynchronousObjectKeepsMode) {
    CommsProbe comms;
    ASSERT_EQ(comms.SetAsyncMode(), CERR_NONE);
    EXPECT_EQ(comms.Deinstall(), CERR_NOT_OPEN);
    EXPECT_EQ(comms.m_asyncMode, 1);
}

TEST_F(FakeTest, DetachLeavesAsynchronousPortAlone) {
    fake::AddPort(1);
    CommsProbe comms;
    std::thread reader = OpenWithReader(comms);
    void* handle = comms.GetHandle();
    comms.Detach();
    EXPECT_EQ(comms.IsInitialized(), 1);
    EXPECT_EQ(comms.GetHandle(), handle);
    EXPECT_EQ(comms.Deinstall(), CERR_NONE);
    reader.join();
}

// An object built on a supplied handle that later opened its own port asynchronously owns that
// port and its reader thread: destroying it must stop the thread and close the port.
TEST_F(FakeTest, DestructorStopsReaderOfObjectBuiltOnSuppliedHandle) {
    fake::AddPort(1);
    fake::AddPort(2);
    HANDLE supplied =
        CreateFileA("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    {
        CComms comms(supplied, nullptr);
        ASSERT_EQ(comms.Deinstall(), CERR_NONE);
        ASSERT_EQ(comms.SetAsyncMode(), CERR_NONE);
        ASSERT_EQ(comms.Initialize(), CERR_NONE);
        ASSERT_EQ(comms.IsSecondThreadAlive(), 1);
    }
    EXPECT_FALSE(fake::S().ports[1].open);
    EXPECT_EQ(fake::Count("DeleteCriticalSection"), 1);
}

}  // namespace

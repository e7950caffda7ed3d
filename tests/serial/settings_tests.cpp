// Settings records, port names and the small switches of a port object.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "case_name.h"
#include "comms_probe.h"
#include "fake_fixture.h"

namespace {

// Any value other than null and the invalid handle makes the constructor treat the object as open.
// This one stands for no port of the fake, so it suits tests that only store settings.
void* const kSuppliedHandle = reinterpret_cast<void*>(0x10);

// The five numbers of a record are port index, baud rate, data bits, parity code and stop bits
// code.
struct RecordCase {
    comm_settings given;
    comm_settings stored;
};

class RecordTest : public FakeTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTest, StoresNormalisedRecord) {
    // With a supplied handle the object counts as open, so SetCommPort stores the record and does
    // not try to open a port.
    CComms comms(kSuppliedHandle, nullptr);
    EXPECT_EQ(comms.SetCommPort(&GetParam().given), CERR_NONE);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, GetParam().stored);
}

// Parity codes 0 to 4 and stop codes 0 to 2 are kept and others become 0: parity 7 and stop -1 in
// the first row both end as 0. Port, baud and data bits pass through unchecked, even a port of -1
// or 9 data bits.
INSTANTIATE_TEST_SUITE_P(Records, RecordTest,
                         ::testing::Values(RecordCase{{0, 123, 8, 7, -1}, {0, 123, 8, 0, 0}},
                                           RecordCase{{3, 115200, 5, 4, 2}, {3, 115200, 5, 4, 2}},
                                           RecordCase{{1, 9600, 9, 1, 1}, {1, 9600, 9, 1, 1}},
                                           RecordCase{{2, 9600, 8, -1, 3}, {2, 9600, 8, 0, 0}},
                                           RecordCase{{-1, 0, 0, 5, 0}, {-1, 0, 0, 0, 0}}),
                         [](const auto& info) {
                             const comm_settings& s = info.param.given;
                             // Numbers pass through a helper because a test name may hold only
                             // letters, digits and underscores, and some values here are negative.
                             return "Port" + case_name::Number(s.port) + "_Baud" +
                                    case_name::Number(s.baud) + "_Data" +
                                    case_name::Number(s.data_bits) + "_Parity" +
                                    case_name::Number(s.parity) + "_Stop" +
                                    case_name::Number(s.stop_bits);
                         });

TEST_F(FakeTest, DefaultsAfterConstruction) {
    CommsProbe comms;
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, (comm_settings{0, 19200, 8, 0, 0}));
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(comms.GetHandle(), commapi::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SameTimeouts(comms.m_timeouts, 1000, 1000, 0, 1000, 0));
    EXPECT_EQ(comms.m_rtsControl, 0);
    EXPECT_EQ(comms.m_dtrControl, 1);
    EXPECT_NE(comms.m_rxBuffer, nullptr);
    EXPECT_EQ(comms.m_rxSize, 4097u);
    EXPECT_EQ(comms.m_asyncMode, 0);
    EXPECT_EQ(CommsProbe(1).m_asyncMode, 1);
    // Construction without settings opens nothing; the port is opened by a later call.
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
}

// A derived class may store any codes; the record handed out still holds only valid ones.
TEST_F(FakeTest, GetCommPortNormalisesStoredCodes) {
    CommsProbe comms;
    // Of these codes only 3 is valid, and only as parity. They are written straight into the
    // members, past the setters, so the clean-up has to happen when the record is read.
    for (int code : {-1, 3, 5, 100}) {
        SCOPED_TRACE(code);
        comms.m_nParity = code;
        comms.m_nStopBits = code;
        comm_settings now{};
        comms.GetCommPort(&now);
        EXPECT_EQ(now.parity, code == 3 ? 3 : 0);
        EXPECT_EQ(now.stop_bits, 0);
    }
}

TEST_F(FakeTest, NullRecordsChangeNothing) {
    CComms comms;
    // The cast picks the overload, since SetCommPort also takes a mode string. A null record does
    // not even open the closed port, which a real record would do.
    EXPECT_EQ(comms.SetCommPort(static_cast<const comm_settings*>(nullptr)), CERR_NONE);
    comms.GetCommPort(nullptr);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, (comm_settings{0, 19200, 8, 0, 0}));
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
}

struct ConstructCase {
    const char* name;
    void* handle;  // no handle to take
    bool portPresent;
};

void PrintTo(const ConstructCase& c, std::ostream* os) {
    *os << c.name;
}

class ConstructWithSettingsTest : public FakeTest,
                                  public ::testing::WithParamInterface<ConstructCase> {};

// Null and the invalid handle both mean that no handle was supplied, so the constructor stores the
// settings and opens the port itself. A failed open cannot be returned from a constructor; the
// caller learns of it from IsInitialized.
TEST_P(ConstructWithSettingsTest, OpensAtOnceOrEndsClosed) {
    if (GetParam().portPresent) {
        fake::AddPort(2);
    }
    // Port index 1 is COM2, the port the fake was given above.
    comm_settings settings{1, 57600, 8, 0, 0};
    CComms comms(GetParam().handle, &settings);
    EXPECT_EQ(comms.IsInitialized(), GetParam().portPresent ? 1 : 0);
    ASSERT_EQ(fake::Count("CreateFileA"), 1);
    // Without the escapes the path reads \\.\COM2, the device form that Windows needs for port
    // numbers above 9.
    EXPECT_EQ(fake::Calls("CreateFileA").at(0).text, "\\\\.\\COM2");
    if (GetParam().portPresent) {
        EXPECT_EQ(fake::S().ports[2].dcb.BaudRate, 57600u);
    }
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, settings) << "kept even when the open failed";
}

INSTANTIATE_TEST_SUITE_P(
    Handles, ConstructWithSettingsTest,
    ::testing::Values(ConstructCase{"NullHandle", nullptr, true},
                      ConstructCase{"InvalidHandle", commapi::INVALID_HANDLE_VALUE, true},
                      ConstructCase{"NullHandleMissingPort", nullptr, false}),
    [](const ::testing::TestParamInfo<ConstructCase>& info) { return info.param.name; });

TEST_F(FakeTest, ConstructorWithHandleOnlyStoresSettings) {
    comm_settings settings{1, 57600, 8, 0, 0};
    CComms comms(kSuppliedHandle, &settings);
    EXPECT_EQ(comms.IsInitialized(), 1);
    EXPECT_EQ(comms.GetHandle(), kSuppliedHandle);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, settings);
    EXPECT_TRUE(fake::Calls().empty()) << "nothing is applied to a supplied handle";
}

TEST_F(FakeTest, RecordOnOpenPortIsStoredButNotApplied) {
    fake::AddPort(1);
    CComms comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Opening the port configures it too, so the count is taken after Initialize and compared
    // again once the record is stored.
    const int configured = fake::Count("SetCommState");
    comm_settings next{0, 300, 7, 2, 2};
    EXPECT_EQ(comms.SetCommPort(&next), CERR_NONE);
    EXPECT_EQ(fake::Count("SetCommState"), configured);
    // The device keeps the default rate it was opened with, while the object already reports 300.
    // Until the port is reopened or reconfigured the two may differ.
    EXPECT_EQ(fake::S().ports[1].dcb.BaudRate, 19200u);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, next);
}

TEST_F(FakeTest, SetBaudOpensClosedPortAndOnlyStoresOnOpenOne) {
    fake::AddPort(1);
    CComms comms;
    // The rate is stored before the open, so the port comes up at 4800 without a second
    // configuration step.
    comms.SetBaud(4800);
    ASSERT_EQ(comms.IsInitialized(), 1);
    EXPECT_EQ(fake::S().ports[1].dcb.BaudRate, 4800u);
    comms.SetBaud(2400);
    EXPECT_EQ(fake::S().ports[1].dcb.BaudRate, 4800u);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now.baud, 2400u);
}

TEST_F(FakeTest, FailedOpenKeepsNewSettingsAndClosesObject) {
    // No port was added to the fake, so opening index 4, which is COM5, must fail.
    CComms comms;
    comm_settings settings{4, 1200, 7, 1, 2};
    EXPECT_EQ(comms.SetCommPort(&settings), CERR_OPEN);
    EXPECT_EQ(comms.IsInitialized(), 0);
    comm_settings now{};
    comms.GetCommPort(&now);
    EXPECT_EQ(now, settings);
}

struct NameCase {
    int port;
    int size;
    int result;
    const char* path;  // what the buffer holds afterwards
};

class PortNameTest : public FakeTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PortNameTest, FormsDevicePathIntoBufferOfGivenSize) {
    CComms comms;
    comms.CurrPort(GetParam().port);
    char buffer[40];
    // The marker text shows whether a refused call wrote anything: a buffer that is too small has
    // to stay as it was, with no cut-off name in it.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(comms.CurrPortName(buffer, GetParam().size), GetParam().result);
    EXPECT_STREQ(buffer, GetParam().path);
}

// The size must cover the terminator: \\.\COM3 has 8 characters, so 8 is refused and 9 is enough,
// and UNKNOWN needs 8. A size of zero or less counts as no buffer. The last row adds one to the
// largest int and expects 2147483648, so the sum needs a type wider than int.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PortNameTest,
    ::testing::Values(
        NameCase{2, 8, CERR_BUFFER_SIZE, "untouched"}, NameCase{2, 9, CERR_NONE, "\\\\.\\COM3"},
        NameCase{0, 40, CERR_NONE, "\\\\.\\COM1"}, NameCase{254, 40, CERR_NONE, "\\\\.\\COM255"},
        NameCase{2, 0, CERR_NO_BUFFER, "untouched"}, NameCase{2, -5, CERR_NO_BUFFER, "untouched"},
        NameCase{-1, 8, CERR_NONE, "UNKNOWN"}, NameCase{-1, 7, CERR_BUFFER_SIZE, "untouched"},
        NameCase{2147483646, 40, CERR_NONE, "\\\\.\\COM2147483647"},
        NameCase{2147483647, 40, CERR_NONE, "\\\\.\\COM2147483648"}),
    [](const auto& info) {
        return "Port" + case_name::Number(info.param.port) + "_Size" +
               case_name::Number(info.param.size);
    });

TEST_F(FakeTest, NullNameBufferIsRefused) {
    CComms comms;
    EXPECT_EQ(comms.CurrPortName(nullptr, 32), CERR_NO_BUFFER);
}

TEST_F(FakeTest, DisplayNameCountsFromOneInOneSharedBuffer) {
    CComms first;
    CComms second;
    first.CurrPort(9);
    second.CurrPort(-1);
    // The pointer stays valid but its text does not: the next call, even on another object,
    // overwrites it. A caller that needs the name for longer must copy it.
    const char* name = first.CurrPortName();
    EXPECT_STREQ(name, "COM10");
    EXPECT_STREQ(second.CurrPortName(), "UNKNOWN");
    EXPECT_STREQ(name, "UNKNOWN") << "one buffer serves every object";
    second.CurrPort(0);
    EXPECT_STREQ(second.CurrPortName(), "COM1");
}

TEST_F(FakeTest, CurrPortWithSameIndexKeepsPortOpenAndNewIndexClosesIt) {
    fake::AddPort(6);
    fake::AddPort(7);
    CComms comms;
    // The int overload takes an index from zero, so 5 opens COM6.
    ASSERT_EQ(comms.SetCommPort(5), CERR_NONE);
    // Selecting the index already in use is no change, so an open port is left alone.
    comms.CurrPort(5);
    EXPECT_EQ(comms.IsInitialized(), 1);
    EXPECT_EQ(fake::Count("CloseHandle"), 0);

    comms.CurrPort(6);
    EXPECT_EQ(comms.IsInitialized(), 0);
    EXPECT_EQ(comms.CurrPort(), 6);
    EXPECT_FALSE(fake::S().ports[6].open);
    EXPECT_FALSE(fake::S().ports[7].open) << "the new port is not opened";
    EXPECT_EQ(fake::Count("CreateFileA"), 1);
}

TEST_F(FakeTest, DeinstallOnNeverOpenedObjectReportsNotOpenAndReleasesRing) {
    CommsProbe comms;
    // Both switches are moved away from their defaults of 0 and 1, so that the reset done by
    // Deinstall can be seen.
    comms.RtsControlEnable(1);
    comms.DtrControlEnable(0);
    // The code only says that no port was open; the buffer is released and the switches are reset
    // all the same. The recorded size stays at 4097 although the buffer is gone.
    EXPECT_EQ(comms.Deinstall(), CERR_NOT_OPEN);
    EXPECT_EQ(comms.m_rxBuffer, nullptr);
    EXPECT_EQ(comms.m_rxSize, 4097u);
    EXPECT_EQ(comms.m_rtsControl, 0);
    EXPECT_EQ(comms.m_dtrControl, 1);
    EXPECT_TRUE(fake::Calls().empty()) << "a closed port makes no platform call";
}

TEST_F(FakeTest, SetAsyncModeAndInitializeRefuseOpenPort) {
    fake::AddPort(1);
    CommsProbe comms;
    ASSERT_EQ(comms.Initialize(), CERR_NONE);
    // Both calls are refused before they change anything: the port stays open, the mode stays 0
    // and no second open is made.
    EXPECT_EQ(comms.Initialize(), CERR_ALREADY_OPEN);
    EXPECT_EQ(comms.SetAsyncMode(), CERR_ALREADY_OPEN);
    EXPECT_EQ(comms.m_asyncMode, 0);
    EXPECT_EQ(comms.IsInitialized(), 1);
    EXPECT_EQ(fake::Count("CreateFileA"), 1);
}

TEST_F(FakeTest, SetAsyncModeOnClosedPortSelectsIt) {
    CommsProbe comms;
    EXPECT_EQ(comms.SetAsyncMode(), CERR_NONE);
    EXPECT_EQ(comms.m_asyncMode, 1);
}

TEST_F(FakeTest, DetachHandsOverOpenHandle) {
    fake::AddPort(1);
    {
        CComms comms;
        ASSERT_EQ(comms.Initialize(), CERR_NONE);
        void* handle = comms.GetHandle();
        comms.Detach();
        EXPECT_EQ(comms.IsInitialized(), 0);
        EXPECT_EQ(comms.IsPortAvailable(), 0);
        EXPECT_EQ(comms.GetHandle(), commapi::INVALID_HANDLE_VALUE);
        // PortOf gives the number of the port behind a handle, and 0 once that handle is closed.
        EXPECT_EQ(fake::PortOf(handle), 1) << "the handle stays open";
    }
    EXPECT_EQ(fake::Count("CloseHandle"), 0) << "not even the destructor closes it";
    EXPECT_TRUE(fake::S().ports[1].open);
}

TEST_F(FakeTest, SuppliedHandleOutlivesObjectUnlessDeinstalled) {
    fake::AddPort(1);
    // The test opens the port itself here, in the part of a caller that owns a handle and lends it
    // to an object.
    void* handle = commapi::CreateFileA("COM1", commapi::GENERIC_READ | commapi::GENERIC_WRITE, 0,
                                        nullptr, commapi::OPEN_EXISTING, 0, nullptr);
    { CComms kept(handle, nullptr); }
    EXPECT_EQ(fake::PortOf(handle), 1);

    CComms closing(handle, nullptr);
    // An explicit Deinstall closes even a supplied handle, while the destructor of the object
    // before left the same handle open.
    EXPECT_EQ(closing.Deinstall(), CERR_NONE);
    EXPECT_EQ(fake::PortOf(handle), 0);
    EXPECT_FALSE(fake::S().ports[1].open);
}

// What an object built on a supplied handle does before it is destroyed, and whether the
// destructor then closes the port the object holds.
struct SuppliedCase {
    const char* name;
    void (*before)(CComms&);
    bool suppliedOpenAfter;  // the supplied handle (COM2) is still open afterwards
};

void PrintTo(const SuppliedCase& c, std::ostream* os) {
    *os << c.name;
}

class SuppliedHandleDestructorTest : public FakeTest,
                                     public ::testing::WithParamInterface<SuppliedCase> {};

// The supplied handle is on COM2 and the object's own index stays at 0, so whatever it opens by
// itself is COM1. That keeps the two ports apart in the checks.
TEST_P(SuppliedHandleDestructorTest, ClosesOnlyPortsObjectOpenedItself) {
    fake::AddPort(1);
    fake::AddPort(2);
    void* supplied = commapi::CreateFileA("COM2", commapi::GENERIC_READ | commapi::GENERIC_WRITE, 0,
                                          nullptr, commapi::OPEN_EXISTING, 0, nullptr);
    {
        CComms comms(supplied, nullptr);
        GetParam().before(comms);
    }
    EXPECT_EQ(fake::PortOf(supplied) == 2, GetParam().suppliedOpenAfter);
    // This holds both when COM1 was never opened and when the destructor closed it.
    EXPECT_FALSE(fake::S().ports[1].open) << "a port the object opened itself is not leaked";
    if (GetParam().suppliedOpenAfter) {
        commapi::CloseHandle(supplied);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lifetimes, SuppliedHandleDestructorTest,
    ::testing::Values(SuppliedCase{"Kept", [](CComms&) {}, true},
                      SuppliedCase{"SettingsStoredOnly",
                                   [](CComms& c) {
                                       comm_settings settings{0, 9600, 8, 0, 0};
                                       EXPECT_EQ(c.SetCommPort(&settings), CERR_NONE);
                                   },
                                   true},
                      SuppliedCase{"ClosedThenReopenedOnDemand",
                                   [](CComms& c) {
                                       // Deinstall closes the supplied COM2 handle and ends its
                                       // special treatment. The port that the write then opens
                                       // belongs to the object, so the destructor has to close it.
                                       EXPECT_EQ(c.Deinstall(), CERR_NONE);
                                       const unsigned char byte = 1;
                                       EXPECT_EQ(c.Write(&byte, 1), CERR_NONE);  // opens COM1
                                   },
                                   false},
                      SuppliedCase{"DetachedThenOwnOpened",
                                   [](CComms& c) {
                                       // Detach hands COM2 back still open, so the later close of
                                       // COM1 by the destructor must not touch it.
                                       c.Detach();
                                       EXPECT_EQ(c.Initialize(), CERR_NONE);  // opens COM1
                                   },
                                   true}),
    [](const ::testing::TestParamInfo<SuppliedCase>& info) { return info.param.name; });

TEST_F(FakeTest, DestructorClosesOwnPort) {
    fake::AddPort(1);
    {
        CComms comms;
        ASSERT_EQ(comms.Initialize(), CERR_NONE);
    }
    EXPECT_FALSE(fake::S().ports[1].open);
    // A single close shows that the destructor releases the port once and not twice.
    EXPECT_EQ(fake::Count("CloseHandle"), 1);
}

}  // namespace

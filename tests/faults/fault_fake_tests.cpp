// Faults a pty cannot produce, through the scripted layer: each row scripts a failure, makes
// one call and checks its result code, the port's state after it, and that it came back in time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "comms.h"
#include "fake_comm_api.h"

using namespace commapi;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 3;

struct FakeFaultRow {
    const char* name;
    bool async;
    std::function<void(fake::State&)> script;  // run under the fake's lock before the call
    std::function<int(CComms&)> call;
    int expected;
    bool openAfter;  // whether the port is still open after the call
    // Asynchronous rows: the call the reader must have made before the row's own call.
    const char* readerReached = "WaitCommEvent";
};

void PrintTo(const FakeFaultRow& row, std::ostream* out) {
    *out << row.name;
}

int WriteFour(CComms& port) {
    const unsigned char bytes[] = {1, 2, 3, 4};
    return port.Write(bytes, sizeof bytes);
}

int ReadFour(CComms& port) {
    unsigned char bytes[4];
    return port.Read(bytes, sizeof bytes);
}

const FakeFaultRow kRows[] = {
    {"DeviceFailsMidRead", false, [](fake::State& s) { s.fail = {"ReadFile"}; }, ReadFour,
     CERR_READ, true},
    {"DeviceFailsMidWrite", false, [](fake::State& s) { s.fail = {"WriteFile"}; }, WriteFour,
     CERR_WRITE, true},
    {"OverlappedWriteFailsWhilePending", true,
     [](fake::State& s) {
         s.pendOverlapped = true;
         s.fail = {"GetOverlappedResult"};
     },
     WriteFour, CERR_WRITE, true},
    {"LineErrorsCannotBeRead", false, [](fake::State& s) { s.fail = {"ClearCommError"}; },
     [](CComms& port) { return port.GetErrors(); }, CERR_CLEAR_ERROR, true},
    {"CloseWhileEventWaitsFail", true, [](fake::State& s) { s.fail = {"WaitCommEvent"}; },
     [](CComms& port) { return port.Deinstall(); }, CERR_NONE, false},
    {"CloseAfterAPurgeStrandedTheReader", true,
     [](fake::State& s) {
         s.pendShortReads = true;
         s.beforeRead = [](fake::Device& device) { device.input.clear(); };
         fake::Feed(kPort, {'a', 'b', 'c', 'd', 'e'});  // counted, then purged before the read
     },
     [](CComms& port) { return port.Deinstall(); }, CERR_NONE, false, "ReadFile"},
};

class FaultThroughFake : public ::testing::TestWithParam<FakeFaultRow> {
protected:
    void SetUp() override {
        fake::Reset();
        fake::AddPort(kPort);
        fake::S().instantSleep = true;
    }
};

TEST_P(FaultThroughFake, GivesItsCodeInTime) {
    const FakeFaultRow& row = GetParam();
    CComms port(row.async ? 1 : 0);
    port.CurrPort(kPort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // The reader first comes to its event wait; then the script; then the reader goes on to
    // the call the row needs it to have made.
    const auto reached = [](const char* name) {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
        while (fake::Count(name) == 0 && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return fake::Count(name) > 0;
    };
    if (row.async) {
        ASSERT_TRUE(reached("WaitCommEvent"));
    }
    {
        auto lock = fake::Lock();
        row.script(fake::S());
    }
    if (row.async) {
        ASSERT_TRUE(reached(row.readerReached));
    }
    const Clock::time_point start = Clock::now();
    const int result = row.call(port);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(port.IsInitialized(), row.openAfter ? 1 : 0);
    EXPECT_LT(took, std::chrono::seconds(10));
    {
        auto lock = fake::Lock();
        fake::S().fail.clear();
        fake::S().beforeRead = nullptr;
        fake::S().pendShortReads = false;
    }
    port.Deinstall();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultThroughFake, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The reader thread against the scripted layer: chunking, failed waits and failed reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_port.h"
#include "port_probe.h"
#include "recording_target.h"

using namespace commapi;

namespace {

class Reader : public FakeLayerTest {
protected:
    void Open() {
        port.CurrPort(kFakePort - 1);
        port.SetHWND(&target);
        ASSERT_EQ(port.Initialize(), CERR_NONE);
        ASSERT_TRUE(WaitForCalls("WaitCommEvent", 1));
    }

    std::string Take(unsigned long max) {
        std::string out(max, '\0');
        unsigned long count = 0;
        EXPECT_EQ(port.Read(reinterpret_cast<unsigned char*>(out.data()), max, count), CERR_NONE);
        out.resize(count);
        return out;
    }

    static std::vector<unsigned char> Bytes(std::size_t n) {
        std::vector<unsigned char> bytes(n);
        for (std::size_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
        }
        return bytes;
    }

    RecordingTarget target;
    PortProbe port{1};
};

TEST_F(Reader, ChunkReachesTheRingWithOneNotification) {
    Open();
    fake::Feed(kFakePort, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 10));
    const std::vector<Message> messages = target.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 10u);
    EXPECT_EQ(Take(100), "0123456789");
    // The reader reads only what the driver holds.
    EXPECT_EQ(fake::Calls("ReadFile").at(0).a, 10u);
}

TEST_F(Reader, DrainsLargeInputInChunksOfAtMost4096) {
    Open();
    ASSERT_EQ(port.SetBufferSize(20000), CERR_NONE);
    const std::vector<unsigned char> sent = Bytes(10000);
    fake::Feed(kFakePort, sent);
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, sent.size()));
    std::vector<std::size_t> chunks;
    for (const Message& message : target.Messages(WM_COMM_RXCHAR)) {
        chunks.push_back(message.wParam);
    }
    EXPECT_EQ(chunks, (std::vector<std::size_t>{4096, 4096, 1808}));
    const std::string got = Take(20000);
    EXPECT_EQ(got, std::string(sent.begin(), sent.end()));
}

TEST_F(Reader, FailedWaitsPauseAndTheReaderGoesOn) {
    {
        auto lock = fake::Lock();
        fake::S().failIf = [failures = 0](const fake::Call& call) mutable {
            return call.name == "WaitCommEvent" && ++failures <= 2;
        };
    }
    Open();
    ASSERT_TRUE(WaitForCalls("WaitCommEvent", 3));
    fake::Feed(kFakePort, {'o', 'k'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 2));
    EXPECT_EQ(Take(10), "ok");
    int pauses = 0;
    for (const fake::Call& sleep : fake::Calls("Sleep")) {
        pauses += sleep.a == 50 ? 1 : 0;
    }
    EXPECT_EQ(pauses, 2);
}

TEST_F(Reader, FailedReadClearsTheErrorAndDeliversNothing) {
    {
        auto lock = fake::Lock();
        fake::S().failIf = [failures = 0](const fake::Call& call) mutable {
            return call.name == "ReadFile" && ++failures == 1;
        };
    }
    Open();
    fake::Feed(kFakePort, {'a', 'b', 'c'});
    // The failed read leaves the bytes with the driver; the next wait picks them up.
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 3));
    EXPECT_EQ(Take(10), "abc");
    const std::vector<std::string> names = fake::Names({"Sleep"});
    const auto failedRead = std::find(names.begin(), names.end(), "ReadFile");
    ASSERT_NE(failedRead, names.end());
    ASSERT_NE(failedRead + 1, names.end());
    EXPECT_EQ(*(failedRead + 1), "ClearCommError");
}

// A pending read whose wait fails loses that chunk, clears the line error and carries on.
TEST_F(Reader, FailedPendingReadDeliversNothingAndTheReaderGoesOn) {
    {
        auto lock = fake::Lock();
        fake::S().pendOverlapped = true;
        fake::S().failIf = [failures = 0](const fake::Call& call) mutable {
            return call.name == "GetOverlappedResult" && ++failures == 1;
        };
    }
    Open();
    fake::Feed(kFakePort, {'l', 'o', 's', 't'});
    ASSERT_TRUE(WaitForCalls("GetOverlappedResult", 1));
    fake::Feed(kFakePort, {'o', 'k'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 2));
    EXPECT_EQ(Take(10), "ok");
    EXPECT_EQ(target.Total(WM_COMM_RXCHAR), 2u);
    const std::vector<std::string> names = fake::Names({"Sleep"});
    const auto failedWait = std::find(names.begin(), names.end(), "GetOverlappedResult");
    ASSERT_NE(failedWait, names.end());
    ASSERT_NE(failedWait + 1, names.end());
    EXPECT_EQ(*(failedWait + 1), "ClearCommError");
}

// The reader's own set-up fails: it ends at once, the port stays open without a reader, and
// the close does not wait for one.
TEST_F(Reader, FailedSetUpEndsTheReaderAndLeavesThePortOpen) {
    {
        auto lock = fake::Lock();
        fake::S().failIf = [failures = 0](const fake::Call& call) mutable {
            return call.name == "SetCommMask" && ++failures == 1;
        };
    }
    port.CurrPort(kFakePort - 1);
    port.SetHWND(&target);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port.IsSecondThreadAlive() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(port.IsInitialized(), 1);
    EXPECT_EQ(fake::Count("WaitCommEvent"), 0);
    fake::Feed(kFakePort, {'x'});
    EXPECT_EQ(Take(10), "");
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_FALSE(Device().open);
    EXPECT_TRUE(target.Messages().empty());
}

TEST_F(Reader, PendingReadIsWaitedFor) {
    {
        auto lock = fake::Lock();
        fake::S().pendOverlapped = true;
    }
    Open();
    fake::Feed(kFakePort, {'x', 'y'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 2));
    EXPECT_EQ(Take(10), "xy");
    const std::vector<fake::Call> waits = fake::Calls("GetOverlappedResult");
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits[0].a, static_cast<DWORD>(TRUE));
}

int FailedWaitPauses() {
    int pauses = 0;
    for (const fake::Call& sleep : fake::Calls("Sleep")) {
        pauses += sleep.a == 50 ? 1 : 0;
    }
    return pauses;
}

// The event wait on the overlapped handle pends, and the reader waits for its result.
struct PendingWaitCase {
    const char* name;
    DWORD firstResultError;  // 0: the first GetOverlappedResult succeeds
    int pauses;              // failed waits the reader sits out
};

class PendingEventWait : public Reader, public ::testing::WithParamInterface<PendingWaitCase> {
protected:
    void SetUp() override {
        Reader::SetUp();
        auto lock = fake::Lock();
        fake::S().pendCommEvent = true;
        const DWORD error = GetParam().firstResultError;
        if (error != 0) {
            fake::S().failError = error;
            fake::S().failIf = [error, failures = 0](const fake::Call& call) mutable {
                return call.name == "GetOverlappedResult" && ++failures == 1;
            };
        }
    }
};

TEST_P(PendingEventWait, ReaderDeliversTheBytes) {
    Open();
    fake::Feed(kFakePort, {'p', 'e', 'n', 'd'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 4));
    EXPECT_EQ(Take(10), "pend");
    const std::vector<fake::Call> waits = fake::Calls("WaitCommEvent");
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(waits[0].overlapped);
    // The reader comes back to wait again.
    ASSERT_TRUE(WaitForCalls("GetOverlappedResult", 2));
    EXPECT_EQ(fake::Calls("GetOverlappedResult").at(0).a, static_cast<DWORD>(TRUE));
    EXPECT_EQ(FailedWaitPauses(), GetParam().pauses);
}

const PendingWaitCase kPendingWaitCases[] = {
    {"Completes", 0, 0},
    {"IncompleteResultIsAskedAgain", ERROR_IO_INCOMPLETE, 0},
    {"FailedResultPausesLikeAFailedWait", ERROR_GEN_FAILURE, 1},
};

INSTANTIATE_TEST_SUITE_P(Reader, PendingEventWait, ::testing::ValuesIn(kPendingWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The close's mask change completes the pending wait with an empty mask: the reader ends
// without taking it for a failed wait.
TEST_F(Reader, CloseEndsAPendingEventWait) {
    {
        auto lock = fake::Lock();
        fake::S().pendCommEvent = true;
    }
    Open();
    ASSERT_TRUE(WaitForCalls("GetOverlappedResult", 1));
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(fake::Count("WaitCommEvent"), 1);
    EXPECT_EQ(FailedWaitPauses(), 0);
    EXPECT_FALSE(Device().open);
}

// A close while input never stops arriving: every read finds more waiting, yet the reader
// stops draining once asked to, so the close returns.
TEST_F(Reader, CloseEndsTheReaderWhileInputKeepsComing) {
    {
        auto lock = fake::Lock();
        fake::S().failIf = [](const fake::Call& call) {
            if (call.name == "ReadFile") {
                std::deque<unsigned char>& input = fake::S().ports[kFakePort].input;
                input.insert(input.end(), 512, 'z');
            }
            return false;
        };
    }
    Open();
    fake::Feed(kFakePort, {'z'});
    ASSERT_TRUE(target.WaitForTotal(WM_COMM_RXCHAR, 8192));
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_GT(target.Count(WM_COMM_BUFFER_OVERLOAD), 0u);
}

// The reader counts the waiting bytes and then reads that many. A purge in between leaves the
// read waiting for bytes that are gone; the close must still end the reader promptly.
TEST_F(Reader, PurgeBetweenCountAndReadCannotHoldUpTheClose) {
    {
        auto lock = fake::Lock();
        fake::S().pendShortReads = true;
        fake::S().beforeRead = [](fake::Device& device) { device.input.clear(); };
    }
    Open();
    fake::Feed(kFakePort, {'a', 'b', 'c', 'd', 'e'});
    ASSERT_TRUE(WaitForCalls("ReadFile", 1));
    {
        auto lock = fake::Lock();
        fake::S().beforeRead = nullptr;
    }
    std::future<int> closed = std::async(std::launch::async, [this] { return port.Deinstall(); });
    const bool prompt = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!prompt) {
        // Let the stranded read finish, so the test ends instead of hanging.
        fake::Feed(kFakePort, std::vector<unsigned char>(4096, 'x'));
    }
    EXPECT_TRUE(prompt) << "Deinstall waited on a read of purged bytes";
    EXPECT_EQ(closed.get(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
}

// A ring read that waits for bytes is woken once the reader has drained the driver, or, while
// the drain goes on, as soon as the ring is half full: never only by its time-out.
struct DrainWakeCase {
    const char* name;
    bool endless;  // every read finds the driver full again, so the drain does not end
};

class WaitingRingRead : public Reader, public ::testing::WithParamInterface<DrainWakeCase> {};

TEST_P(WaitingRingRead, IsWokenWithTheBytes) {
    // Read by the reader thread under the fake's lock, so it must outlive the test body.
    static std::atomic<bool> refill{false};
    refill = GetParam().endless;
    {
        auto lock = fake::Lock();
        fake::S().beforeRead = [](fake::Device& device) {
            if (refill) {
                device.input.insert(device.input.end(), 4096, 'z');
            }
        };
    }
    Open();
    // Three full chunks before the ring is half full; the first is smaller still.
    constexpr unsigned long kRing = 20000;
    ASSERT_EQ(port.SetBufferSize(kRing), CERR_NONE);
    port.SetAsyncTimeOut(30000);  // far beyond the bound below
    std::future<std::string> read = std::async(std::launch::async, [this] { return Take(kRing); });
    ASSERT_TRUE(WaitForCalls("WaitForSingleObject", 1));  // the read waits
    fake::Feed(kFakePort, std::vector<unsigned char>(3000, 'a'));
    const bool woken = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    refill = false;
    EXPECT_TRUE(woken) << "the read waited out its time-out";
    const std::string got = read.get();
    if (GetParam().endless) {
        // The reader stores faster than anyone reads here, so the ring may have overrun.
        EXPECT_FALSE(got.empty());
    } else {
        EXPECT_EQ(got, std::string(3000, 'a'));
    }
}

const DrainWakeCase kDrainWakeCases[] = {
    {"WhenTheDrainEnds", false},
    {"WhileTheDrainGoesOnOnceTheRingIsHalfFull", true},
};

INSTANTIATE_TEST_SUITE_P(Reader, WaitingRingRead, ::testing::ValuesIn(kDrainWakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Overlapped writes against the scripted layer: every way a write can complete or fail.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_port.h"
#include "port_probe.h"

using namespace commapi;

namespace {

struct WriteCase {
    const char* name;
    std::function<void()> script;  // makes the layer behave; runs under the fake's lock
    int code;
    // The count the caller must see, which is 0 after a failure even if the layer took bytes
    // first.
    unsigned long written;
    int waits;          // GetOverlappedResult calls
    bool clearsErrors;  // ClearCommError after the failure
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

// With writeCap at 2 the fake takes two of the five bytes and still reports success, so a short
// write is CERR_NONE with a count of 2.
const WriteCase kWriteCases[] = {
    {"AtOnce", [] {}, CERR_NONE, 5, 0, false},
    {"AtOnceButShort", [] { fake::S().ports[kFakePort].writeCap = 2; }, CERR_NONE, 2, 0, false},
    {"Pending", [] { fake::S().pendOverlapped = true; }, CERR_NONE, 5, 1, false},
    {"PendingIncompleteTwice",
     [] {
         fake::S().pendOverlapped = true;
         // The counter lives in the mutable lambda. The first two GetOverlappedResult calls fail
         // as incomplete, the third makes it 3 and goes through, hence three waits.
         fake::S().failIf = [incomplete = 0](const fake::Call& call) mutable {
             if (call.name != "GetOverlappedResult" || ++incomplete > 2) {
                 return false;
             }
             fake::S().failError = ERROR_IO_INCOMPLETE;
             return true;
         };
     },
     CERR_NONE, 5, 3, false},
    {"PendingThenFails",
     [] {
         fake::S().pendOverlapped = true;
         // WriteFile has already put the five bytes in the fake's output when this wait fails.
         fake::S().fail = {"GetOverlappedResult"};
     },
     CERR_WRITE, 0, 1, true},
    {"FailsAtOnce", [] { fake::S().fail = {"WriteFile"}; }, CERR_WRITE, 0, 0, true},
};

class WriteAsync : public FakeLayerTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteAsync, ReportsResultAndCount) {
    const WriteCase& c = GetParam();
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    // From here on the reader waits for input and makes no calls.
    ASSERT_TRUE(WaitForCalls("WaitCommEvent", 1));
    const int clearsBefore = fake::Count("ClearCommError");
    {
        // Scripted only now, so that opening the port meets a layer that behaves. The lock is
        // dropped again before the write.
        auto lock = fake::Lock();
        c.script();
    }
    unsigned char data[] = {'h', 'e', 'l', 'l', 'o'};
    // A value no case expects, so a write that leaves the count untouched shows up.
    unsigned long written = 99;
    EXPECT_EQ(port.Write(data, 5UL, written), c.code);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(port.GetNumWritten(), c.written);

    const std::vector<fake::Call> writes = fake::Calls("WriteFile");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].overlapped);
    EXPECT_EQ(writes[0].a, 5u);
    const std::vector<fake::Call> waits = fake::Calls("GetOverlappedResult");
    EXPECT_EQ(static_cast<int>(waits.size()), c.waits);
    for (const fake::Call& wait : waits) {
        EXPECT_EQ(wait.a, static_cast<DWORD>(TRUE));
    }
    // Subtracting the earlier count leaves out the calls made while the port was opening.
    EXPECT_EQ(fake::Count("ClearCommError") - clearsBefore, c.clearsErrors ? 1 : 0);
    if (c.code == CERR_NONE) {
        const std::vector<unsigned char> output = Device().output;
        EXPECT_EQ(std::string(output.begin(), output.end()),
                  std::string("hello").substr(0, c.written));
    }
    // Ends the scripted failures before the port is destroyed. The lock is declared after the
    // port, so it is released before the port's destructor runs.
    auto lock = fake::Lock();
    fake::S().fail.clear();
    fake::S().failIf = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAsync, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

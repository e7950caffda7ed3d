// Byte, string and packet transfers on a synchronously opened pseudo-terminal.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "counting_port.h"
#include "pty_port.h"
#include "virtual_path_cases.h"

namespace {

// Runs the byte, string and packet calls of a port opened synchronously on a pseudo-terminal,
// where pty plays the far end of the line. SyncTransfer opens the port and shortens its read
// time-outs; a test then writes on one side and checks result code, byte counts and leftover data
// on the other. String readers are driven from a table through Reader, which gives each the same
// prepared buffer. CountingPort records which overridable operations were reached and can make a
// chosen byte write fail.
constexpr int kComNumber = 8;

// Building from iterators keeps zero bytes inside the text, which several cases need.
std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The members are built in the order dir, pty, port, since pty needs the directory, and destroyed
// in reverse, so the port goes before the terminal it has open.
class SyncTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        port.CurrPort(kComNumber - 1);
        ASSERT_EQ(port.Initialize(), CERR_NONE);
        // A read that finds nothing ends after 50 ms, so the tests do not wait long.
        commapi::COMMTIMEOUTS quick{20, 0, 50, 0, 0};
        ASSERT_EQ(port.SetTimeOut(&quick), CERR_NONE);
        // Opening the port may itself count calls, so the counters are cleared last and a test
        // sees just its own.
        port.calls = VirtualCalls{};
    }

    PortsDir dir;
    PtyPort pty{dir, kComNumber};
    CountingPort port;
};

// What a string reader got: its result, the bytes it stored, the count it gave and
// GetNumRead afterwards.
struct StringResult {
    int code;
    std::string stored;
    unsigned long count;
    unsigned long numRead;
};

using StringReader = std::function<StringResult(CComms&)>;

// Runs a reader on a buffer of 16 bytes; count is what the reader reported.
template <class Call>
StringReader Reader(Call call) {
    return [call](CComms& port) {
        unsigned char buffer[16];
        // The filler marks where storing stopped. Zero would not do, since it is a terminator that
        // some readers store; for the same reason the inputs must not contain '#'.
        std::memset(buffer, '#', sizeof buffer);
        // The odd start value shows whether a failing reader still sets the count: the cases
        // without room expect 0, not 999.
        unsigned long count = 999;
        const int code = call(port, buffer, count);
        std::size_t stored = 0;
        while (stored < sizeof buffer && buffer[stored] != '#') {
            ++stored;
        }
        return StringResult{code, std::string(reinterpret_cast<char*>(buffer), stored), count,
                            port.GetNumRead()};
    };
}

struct StringCase {
    const char* name;
    std::string input;
    StringReader read;
    StringResult expected;
    std::string left;  // what the line still holds afterwards
};

void PrintTo(const StringCase& c, std::ostream* out) {
    *out << c.name;
}

using B = unsigned char*;
using C = unsigned long&;

// Inputs with a zero inside pass their length, as in std::string("A\0B", 3), because the plain
// literal would end at the zero. A terminator is stored and counted, so "AB\n" fits a bound of 3
// exactly. With a bound of 4, "ABCDEF\n" gives ABCD and CERR_BUFFER_SIZE, and "EF\n" stays on the
// line for the next read.
const StringCase kStringCases[] = {
    {"LineEndsAtLineFeed",
     "AB\n",
     Reader([](CComms& p, B t, C c) {
         // This form has no count parameter, so the count is taken from GetNumRead to fit the
         // common result.
         const int r = p.GetString(t);
         c = p.GetNumRead();
         return r;
     }),
     {CERR_NONE, "AB\n", 3, 3},
     ""},
    {"LineEndsAtFirstOfCrLfZero",
     "A\rB\n",
     Reader([](CComms& p, B t, C c) { return p.GetString(t, c); }),
     {CERR_NONE, "A\r", 2, 2},
     "B\n"},
    {"LineEndsAtZero",
     std::string("A\0B", 3),
     Reader([](CComms& p, B t, C c) { return p.GetString(t, c); }),
     {CERR_NONE, std::string("A\0", 2), 2, 2},
     "B"},
    {"LineCutByTimeOut",
     "AB",
     Reader([](CComms& p, B t, C c) { return p.GetString(t, c); }),
     {CERR_READ_NONE, "AB", 2, 2},
     ""},
    {"CrKeepsTerminator",
     "AB\rC",
     Reader([](CComms& p, B t, C c) { return p.GetStringCR(t, c); }),
     {CERR_NONE, "AB\r", 3, 1},
     "C"},
    {"LfReadsPastCrAndZero",
     std::string("A\rB\0C\nD", 7),
     Reader([](CComms& p, B t, C c) { return p.GetStringLF(t, c); }),
     {CERR_NONE, std::string("A\rB\0C\n", 6), 6, 1},
     "D"},
    {"ZeroTerminated",
     std::string("AB\0", 3),
     Reader([](CComms& p, B t, C c) { return p.GetStringZero(t, c); }),
     {CERR_NONE, std::string("AB\0", 3), 3, 1},
     ""},
    {"EndFormCutByTimeOut",
     "AB",
     Reader([](CComms& p, B t, C c) { return p.GetStringCR(t, c); }),
     {CERR_READ_NONE, "AB", 2, 0},
     ""},
    {"BoundedStopsWhenFull",
     "ABCDEF\n",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedString(t, 4, c); }),
     {CERR_BUFFER_SIZE, "ABCD", 4, 4},
     "EF\n"},
    {"BoundedTerminatorFillsLastByte",
     "AB\nC",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedString(t, 3, c); }),
     {CERR_NONE, "AB\n", 3, 3},
     "C"},
    {"BoundedCutByTimeOut",
     "AB",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedString(t, 8, c); }),
     {CERR_READ_NONE, "AB", 2, 2},
     ""},
    {"BoundedEndStopsWhenFull",
     "ABC\r",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedStringCR(t, 2, c); }),
     {CERR_BUFFER_SIZE, "AB", 2, 1},
     "C\r"},
    {"BoundedEndFits",
     "AB\n",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedStringLF(t, 3, c); }),
     {CERR_NONE, "AB\n", 3, 1},
     ""},
    {"BoundedZeroCutByTimeOut",
     "AB",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedStringZero(t, 8, c); }),
     {CERR_READ_NONE, "AB", 2, 0},
     ""},
    {"BoundedEndWithoutRoom",
     "AB\n",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedStringLF(t, 0, c); }),
     {CERR_NO_BUFFER, "", 0, 0},
     "AB\n"},
    {"BoundedWithoutRoom",
     "AB\n",
     Reader([](CComms& p, B t, C c) { return p.GetBoundedString(t, 0, c); }),
     {CERR_NO_BUFFER, "", 0, 0},
     "AB\n"},
    {"BoundedWithoutBuffer",
     "AB\n",
     Reader([](CComms& p, B, C c) { return p.GetBoundedString(nullptr, 8, c); }),
     {CERR_NO_BUFFER, "", 0, 0},
     "AB\n"},
};

// SyncTransfer is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StringRead : public SyncTransfer, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringRead, StoresCountsAndLeavesTheRest) {
    const StringCase& c = GetParam();
    pty.Write(Bytes(c.input));
    const StringResult got = c.read(port);
    EXPECT_EQ(got.code, c.expected.code);
    EXPECT_EQ(got.stored, c.expected.stored);
    EXPECT_EQ(got.count, c.expected.count);
    EXPECT_EQ(got.numRead, c.expected.numRead);
    unsigned char rest[16] = {};
    // Reading what is left proves that the reader took no byte beyond its terminator or bound. The
    // buffer is larger than any leftover, so the read ends by time-out and its result code is not
    // checked.
    port.Read(rest, sizeof rest);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), port.GetNumRead()), c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringRead, ::testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The zero goes over the line too: an empty string sends 1 byte and "hi" sends 3, which the far
// end sees as four bytes in a row.
TEST_F(SyncTransfer, PutStringSendsTheTerminatingZero) {
    unsigned char empty[] = {0};
    EXPECT_EQ(port.PutString(empty), CERR_NONE);
    EXPECT_EQ(port.GetNumWritten(), 1u);
    unsigned char two[] = {'h', 'i', 0};
    EXPECT_EQ(port.PutString(two), CERR_NONE);
    EXPECT_EQ(port.GetNumWritten(), 3u);
    EXPECT_EQ(Text(pty.Read(4)), std::string("\0hi\0", 4));
}

TEST_F(SyncTransfer, PutStringStopsAtTheFirstFailedByte) {
    // The second byte write fails, so 'h' is out, 'i' is not and the zero must not be tried. The
    // written count reports the 1 byte that got through.
    port.failWriteByteAt = 2;
    unsigned char two[] = {'h', 'i', 0};
    EXPECT_EQ(port.PutString(two), CERR_WRITE_NONE);
    EXPECT_EQ(port.GetNumWritten(), 1u);
    EXPECT_EQ(Text(pty.Drain()), "h");
}

// A successful send first leaves the counters at 2, so the 0 afterwards shows that the failed call
// resets the written count, while the unchanged 2 byte writes show that it never reached the line.
TEST_F(SyncTransfer, PutStringWithoutTextFailsAndSendsNothing) {
    unsigned char one[] = {'a', 0};
    ASSERT_EQ(port.PutString(one), CERR_NONE);
    EXPECT_EQ(port.PutString(nullptr), CERR_WRITE);
    EXPECT_EQ(port.GetNumWritten(), 0u);
    EXPECT_EQ(port.calls.writeByte, 2);
    EXPECT_EQ(Text(pty.Drain()), std::string("a\0", 2));
}

TEST_F(SyncTransfer, BytesAndPacketsPassStraightThrough) {
    pty.Write(Bytes("xyz"));
    unsigned char byte = 0;
    EXPECT_EQ(port.GetByte(&byte), CERR_NONE);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(port.GetNumRead(), 1u);
    unsigned char packet[5] = {};
    // Two of the five requested bytes are there, so the packet ends at the time-out with a partial
    // result; the next read finds nothing and must put the count back to 0.
    EXPECT_EQ(port.GetPacket(packet, 5), CERR_READ_PARTIAL);
    EXPECT_EQ(port.GetNumRead(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet), 2), "yz");
    EXPECT_EQ(port.Read(&byte), CERR_READ_NONE);
    EXPECT_EQ(port.GetNumRead(), 0u);
}

TEST_F(SyncTransfer, TransmitQueriesHaveNothingQueued) {
    unsigned char packet[] = {'a', 'b'};
    ASSERT_EQ(port.PutPacket(packet, 2), CERR_NONE);
    EXPECT_EQ(port.BytesInTransmitBuffer(), 0u);
    EXPECT_EQ(port.IsTransmitBufferEmpty(), 1);
    // The bytes have already left the port, so flushing must not take them back: the far end still
    // reads "ab".
    port.FlushTransmitBuffer();
    EXPECT_EQ(Text(pty.Read(2)), "ab");
}

// The count is preset to 9 and must come back as 0, so a caller that ignores the error code does
// not process old buffer contents. The last check confirms that none of the calls opened the port
// on its own.
TEST_F(SyncTransfer, ReadsNeverOpenAClosedPort) {
    port.Deinstall();
    unsigned char text[8];
    unsigned long count = 9;
    EXPECT_EQ(port.GetStringCR(text, count), CERR_NOT_OPEN);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.GetBoundedString(text, sizeof text, count), CERR_NOT_OPEN);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.GetByte(text), CERR_NOT_OPEN);
    EXPECT_EQ(port.IsInitialized(), 0);
}

TEST_F(SyncTransfer, InitializePortGoesThroughTheVirtualOpen) {
    port.Deinstall();
    // The counters are cleared after closing, so only what InitializePort does is counted.
    port.calls = VirtualCalls{};
    EXPECT_EQ(port.InitializePort(), CERR_NONE);
    EXPECT_EQ(port.calls.initialize, 1);
}

class SyncVirtualPath : public SyncTransfer, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SyncVirtualPath, ReachesTheOverriddenOperations) {
    const PathCase& c = GetParam();
    EXPECT_EQ(c.run(port), CERR_NONE);
    // The whole set of counters is compared, so an extra call to another overridden operation
    // fails the case just as a missing one does.
    EXPECT_EQ(port.calls, c.expected);
    EXPECT_EQ(Text(pty.Read(c.sent.size())), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Operations, SyncVirtualPath, ::testing::ValuesIn(VirtualPathCases()),
                         PathCaseName);

}  // namespace

// The receive ring's rules, driven through a ring made active without a port.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fake_comm_api.h"
#include "recording_target.h"
#include "ring_harness.h"

namespace {

// Checks the receive ring through RingHarness, whose ring works without an open port, with a
// RecordingTarget as its window where notifications matter. Step tables and a byte-by-byte model
// state the basic rules: the byte that fills the ring posts an overload, and the next one drops
// the whole full lap and counts it as lost. Separate tests cover waiting reads, resizing, storage
// that cannot be had, null pointers and a writer on a second thread. Each fixture resets the fake
// layer first, since tests compare its call counts with exact numbers.
struct Step {
    enum Kind { Store, Take, Peek, Count, Overloads, Flush, Lost, ResetLost } kind;
    std::string bytes;    // Store: what to store; Take, Peek: what to get ("" is nothing)
    unsigned long n = 0;  // Take: max; Count: bytes in the ring; Overloads: posted so far;
                          // Lost: bytes lost to overruns so far
};

// These builders keep the case table short. The enumerators are scoped inside Step, so Overloads,
// Flush, Lost and ResetLost can also be function names here. A builder that passes no n leaves it
// at 0.
Step Put(std::string bytes) {
    return {Step::Store, std::move(bytes)};
}
// A max above what the ring holds also proves that nothing follows the expected bytes: Get(10,
// "E") fails if a stale byte comes after the E.
Step Get(unsigned long max, std::string expect) {
    return {Step::Take, std::move(expect), max};
}
// A peek moves the peek position on by one byte, so the order of these steps matters: after
// Put("XY") they must give "X", "Y" and then "", while the ring still holds 2 bytes.
Step Look(std::string expect) {
    return {Step::Peek, std::move(expect)};
}
Step Holds(unsigned long n) {
    return {Step::Count, {}, n};
}
// The number is a running total, since the target is not cleared between steps: Put("ABCDEFGH")
// into 4 slots fills the ring twice and needs Overloads(2).
Step Overloads(unsigned long n) {
    return {Step::Overloads, {}, n};
}
Step Flush() {
    return {Step::Flush, {}};
}
// This counts bytes, not overruns, and adds up until ResetLost. One overrun of a ring with
// capacity 4 adds 4, because everything unread goes at once.
Step Lost(unsigned long n) {
    return {Step::Lost, {}, n};
}
Step ResetLost() {
    return {Step::ResetLost, {}};
}

struct RingCase {
    const char* name;
    unsigned long capacity;
    std::vector<Step> steps;
};

// GoogleTest finds this overload through the argument's namespace and prints its text for a
// failing parameter instead of a dump of the object's bytes.
void PrintTo(const RingCase& c, std::ostream* out) {
    *out << c.name << " (capacity " << c.capacity << ")";
}

// A worked case with capacity 4: in "ABCDE" the D fills the ring and posts one overload. The E
// finds it full, so ABCD is given up, 4 bytes count as lost and only E stays readable. In
// "ABCDEFGH" the H fills the ring again, which gives a second overload and leaves EFGH. A full
// ring that is read in time loses nothing, and a peek position inside a dropped lap moves to the
// first byte that survived.
const RingCase kRingCases[] = {
    {"FillingPostsOneOverload",
     4,
     {Put("ABCD"), Overloads(1), Holds(4), Get(10, "ABCD"), Holds(0), Get(10, "")}},
    {"FullLapLeavesNothingBehind",
     4,
     {Put("ABCD"), Get(4, "ABCD"), Get(4, ""), Put("EF"), Get(4, "EF")}},
    {"OverrunKeepsOnlyBytesSinceFull",
     4,
     {Put("ABCDE"), Overloads(1), Holds(1), Lost(4), Get(10, "E"), Holds(0), Lost(4)}},
    {"EachNewFullPostsAgain",
     4,
     {Put("ABCDEFGH"), Overloads(2), Holds(4), Lost(4), Get(10, "EFGH")}},
    {"EveryOverrunAddsWhatItLost",
     4,
     {Put("ABCD"), Lost(0), Put("EFGHI"), Lost(8), Holds(1), ResetLost(), Lost(0), Put("JK"),
      Get(1, "I"), Put("LM"), Lost(0), Put("N"), Lost(4), Get(10, "N")}},
    {"ReadingInTimeLosesNothing",
     4,
     {Put("ABC"), Get(2, "AB"), Put("DEF"), Holds(4), Lost(0), Get(10, "CDEF")}},
    {"WritesWrapRound",
     4,
     {Put("AB"), Get(2, "AB"), Put("CDE"), Overloads(0), Holds(3), Get(10, "CDE")}},
    {"ReadStopsAtMax", 8, {Put("ABCDE"), Get(2, "AB"), Holds(3), Get(2, "CD"), Get(2, "E")}},
    {"PeekWalksAheadWithoutTaking",
     8,
     {Put("XY"), Look("X"), Look("Y"), Look(""), Holds(2), Get(1, "X"), Look("Y"), Look("")}},
    {"FlushForgetsUnreadAndPeeked",
     8,
     {Put("ABC"), Look("A"), Flush(), Holds(0), Look(""), Get(10, ""), Put("D"), Get(10, "D")}},
    {"FullRingPeeksFromReadPosition",
     4,
     {Put("ABCD"), Look("A"), Look("B"), Look("C"), Look("D"), Look(""), Get(1, "A"), Look("B"),
      Look("C"), Look("D"), Look("")}},
    {"PeekReachesFullAfterMoreArrive",
     4,
     {Put("AB"), Look("A"), Put("CD"), Look("B"), Look("C"), Look("D"), Look(""), Holds(4)}},
    {"OverrunNeverPeeksLostBytes",
     4,
     {Put("ABCD"), Look("A"), Look("B"), Put("E"), Look("E"), Look(""), Get(10, "E")}},
    {"OverrunAfterEverythingPeeked",
     4,
     {Put("ABCD"), Look("A"), Look("B"), Look("C"), Look("D"), Put("E"), Look("E"), Look("")}},
    {"CapacityOne",
     1,
     {Put("A"), Overloads(1), Look("A"), Look(""), Put("B"), Overloads(2), Look("B"), Get(5, "B"),
      Look("")}},
};

// Each case runs with the bytes handed in one by one and as one chunk; the rules are the same.
class RingRules : public ::testing::TestWithParam<std::tuple<RingCase, bool>> {
protected:
    void SetUp() override { fake::Reset(); }
};

// The harness and target are new for each run, so totals start at zero. A case that passes in one
// chunk but fails byte by byte, or the other way round, points at the block copying and not at the
// rule itself.
TEST_P(RingRules, FollowsTheSteps) {
    const auto& [ringCase, byteByByte] = GetParam();
    RingHarness ring(ringCase.capacity);
    RecordingTarget target;
    ring.SetHWND(&target);
    for (std::size_t i = 0; i < ringCase.steps.size(); ++i) {
        const Step& step = ringCase.steps[i];
        // The steps are data in a table, so a failing line number alone would not tell them apart;
        // the index leads to the row's entry, counted from 0.
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
            case Step::Store:
                // Overloads and losses must not depend on how the bytes arrive, so both branches
                // face the same expectations. The number of WM_COMM_RXCHAR messages does depend on
                // it, one for each chunk, and is therefore not part of a step.
                if (byteByByte) {
                    for (char c : step.bytes) {
                        ring.Store(std::string(1, c));
                    }
                } else {
                    ring.Store(step.bytes);
                }
                break;
            case Step::Take:
                EXPECT_EQ(ring.Take(step.n), step.bytes);
                break;
            case Step::Peek:
                EXPECT_EQ(ring.Peek(), step.bytes);
                break;
            case Step::Count:
                EXPECT_EQ(ring.BytesInReceiveBuffer(), step.n);
                // The empty query must agree with the count even when the ring is full, where the
                // read and write positions coincide just as they do when it is empty.
                EXPECT_EQ(ring.IsReceiveBufferEmpty(), step.n == 0 ? 1 : 0);
                break;
            case Step::Overloads:
                EXPECT_EQ(target.Count(WM_COMM_BUFFER_OVERLOAD), step.n);
                break;
            case Step::Flush:
                ring.FlushReceiveBuffer();
                break;
            case Step::Lost:
                EXPECT_EQ(ring.GetRingBytesLost(), step.n);
                break;
            case Step::ResetLost:
                ring.ResetRingBytesLost();
                break;
        }
    }
}

// Combine pairs each case with false and true, so 15 cases give 30 tests.
INSTANTIATE_TEST_SUITE_P(Cases, RingRules,
                         ::testing::Combine(::testing::ValuesIn(kRingCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique within the suite, so the suffix separates
                             // the two runs of one case.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_ByteByByte" : "_OneChunk");
                         });

class Ring : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

// Capacity 16 holds all 12 bytes, so no overload can slip in between and the list must be exactly
// two messages, with 10 and 2 in wParam.
TEST_F(Ring, OneRxcharPerChunkCarryingItsCount) {
    RingHarness ring(16);
    RecordingTarget target;
    ring.SetHWND(&target);
    ring.Store("0123456789");
    ring.Store("ab");
    const std::vector<Message> messages = target.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, WM_COMM_RXCHAR);
    EXPECT_EQ(messages[0].wParam, 10u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(messages[1].wParam, 2u);
}

// Nine bytes in a ring of 4 fill it at the 4th and the 8th byte, which gives two overloads before
// the one arrival message. That message still carries 9, the size of the chunk, although only the
// last byte is left to read; a receiver must not take wParam as the number of bytes it can get.
TEST_F(Ring, OverloadComesBeforeTheChunksRxcharAndUsesTheChosenIds) {
    RingHarness ring(4);
    RecordingTarget target;
    ring.SetHWND(&target);
    ring.Set_WM_COMM_RXCHAR(2001);
    ring.Set_WM_COMM_BUFFER_OVERLOAD(2002);
    ring.Store("ABCDEFGHI");
    const std::vector<Message> messages = target.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].id, 2002u);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(messages[1].id, 2002u);
    EXPECT_EQ(messages[2].id, 2001u);
    EXPECT_EQ(messages[2].wParam, 9u);
}

// Eight bytes fill the ring exactly, so both an arrival and an overload would be due if a window
// were set. Missing notifications must not stop the storing.
TEST_F(Ring, WithoutWindowNothingIsPostedAndBytesAreKept) {
    RingHarness ring(8);
    ring.Store("ABCDEFGH");
    EXPECT_EQ(fake::Count("PostMessageA"), 0);
    EXPECT_EQ(ring.Take(10), "ABCDEFGH");
}

// Nobody is told of an overrun without a window, so the count is the only trace it leaves.
TEST_F(Ring, WithoutWindowOverrunsAreStillCounted) {
    RingHarness ring(4);
    ring.Store("ABCDEF");
    // The E finds ABCD unread and drops all four, then F joins it, so 4 bytes are lost and "EF" is
    // left.
    EXPECT_EQ(ring.GetRingBytesLost(), 4u);
    EXPECT_EQ(ring.Take(10), "EF");
}

// A synchronous object: its ring is not active.
class InactiveRing : public CComms {
public:
    using CComms::ReadQueue;
};

// The output variables start with odd values so that a write shows: out must keep 0x55 because the
// peek has nothing to give, while count must change from 7 to 0 because a read reports how much it
// got. The read must also return without calling Sleep, although a time-out of 5 is set.
TEST_F(Ring, InactiveRingIgnoresEverything) {
    InactiveRing port;
    RecordingTarget target;
    port.SetHWND(&target);
    port.SetAsyncTimeOut(5);
    const unsigned char bytes[] = {1, 2, 3};
    port.Enqueue(bytes, 3);
    unsigned char out = 0x55;
    EXPECT_EQ(port.PeekChar(&out), CERR_NO_DATA);
    EXPECT_EQ(out, 0x55);
    EXPECT_EQ(port.BytesInReceiveBuffer(), 0u);
    EXPECT_EQ(port.IsReceiveBufferEmpty(), 1);
    port.FlushReceiveBuffer();
    unsigned char buffer[3] = {};
    unsigned long count = 7;
    port.ReadQueue(buffer, sizeof buffer, count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(target.Messages().empty());
    EXPECT_EQ(fake::Count("Sleep"), 0);
}

struct WaitCase {
    unsigned long timeout;
    unsigned long max;
};

// Failing parameters are shown as these two numbers.
void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << "time-out " << c.timeout << ", max " << c.max;
}

class RingWait : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

// A read that finds nothing to take waits out its whole time-out in one sleep, not in polls;
// so does any read when nothing may be taken. A zero time-out looks once and never waits.
TEST_P(RingWait, WaitsTheTimeOutInOneSleep) {
    const WaitCase c = GetParam();
    RingHarness ring(8);
    ring.SetAsyncTimeOut(c.timeout);
    // With max 0 the ring is given data first, to show that available bytes do not end the wait
    // when none of them may be taken. They must still be there afterwards, hence the 2 in the last
    // check.
    if (c.max == 0) {
        ring.Store("AB");
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ring.Take(c.max), "");
    // The lower bound is checked on a steady clock, which a change of the system time cannot move.
    // No upper bound is set, since a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.timeout));
    EXPECT_EQ(fake::Count("Sleep"), 0);
    // Exactly one wait call proves that the time-out is not cut into polls; a zero time-out must
    // not reach the wait at all.
    EXPECT_EQ(fake::Count("WaitForSingleObject"), c.timeout > 0 ? 1 : 0);
    EXPECT_EQ(ring.BytesInReceiveBuffer(), c.max == 0 ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingWait,
                         ::testing::Values(WaitCase{0, 10}, WaitCase{5, 10}, WaitCase{5, 0},
                                           WaitCase{1, 1}),
                         [](const auto& info) {
                             return "TimeOut" + std::to_string(info.param.timeout) + "_Max" +
                                    std::to_string(info.param.max);
                         });

// A store wakes a read that is already waiting: it delivers what fits and leaves the rest.
TEST_F(Ring, AStoreWakesAWaitingRead) {
    RingHarness ring(8);
    ring.SetAsyncTimeOut(60000);
    std::thread writer([&] {
        // The store is held back until the reader's wait call has been counted. Stored earlier,
        // the bytes would be found at once and the test would pass without any wake-up.
        while (fake::Count("WaitForSingleObject") == 0) {
            std::this_thread::yield();
        }
        ring.Store("ABCDE");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ring.Take(3), "ABC");
    // Well short of the minute the read would wait if the store did not wake it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The writer is joined before the second read, so nothing else touches the ring while the
    // remaining "DE" is checked.
    writer.join();
    EXPECT_EQ(ring.Take(10), "DE");
    EXPECT_EQ(fake::Count("Sleep"), 0);
}

// Where the stored chunk starts and how much is unread decide how the block copies split at
// the ring's end; the bytes, counts, losses and notifications must match storing byte by byte.
struct WrapCase {
    const char* name;
    unsigned long capacity;
    unsigned long offset;  // bytes stored and taken first, to move both positions
    unsigned long unread;  // bytes left unread before the chunk
    unsigned long chunk;
    unsigned long takeMax;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << c.name;
}

// The ring's rules applied one byte at a time: what a read of everything returns afterwards
// and how many overload notifications the chunk posts.
struct ByteModel {
    std::string slots;
    unsigned long head = 0, tail = 0;
    bool hasData = false;
    unsigned long overloads = 0;
    unsigned long lost = 0;

    explicit ByteModel(unsigned long capacity) : slots(capacity, '\0') {}
    void Store(char byte) {
        // The positions are equal both when the ring is empty and when it is full, so hasData
        // tells the two apart. In a full ring the whole lap is written off, and since head stays
        // where it is, the new byte becomes the only unread one.
        if (hasData && tail == head) {
            lost += slots.size();
        }
        hasData = true;
        slots[tail] = byte;
        tail = (tail + 1) % slots.size();
        // Meeting head right after a store means the ring has just become full. With 8 slots, head
        // 5 and tail 7, the 6th byte stored brings tail round to 5 and counts one overload.
        if (tail == head) {
            ++overloads;
        }
    }
    std::string Take(unsigned long max) {
        std::string out;
        while (out.size() < max && hasData) {
            out += slots[head];
            head = (head + 1) % slots.size();
            // After a take, equal positions can only mean empty, the opposite of what they mean
            // after a store.
            hasData = head != tail;
        }
        return out;
    }
};

// The letters repeat after 26, so position 27 shows the first letter again. Upper case for the
// unread bytes and lower case for the chunk keep the two groups apart in a failure message.
std::string Pattern(unsigned long n, char first) {
    std::string bytes;
    for (unsigned long i = 0; i < n; ++i) {
        bytes += static_cast<char>(first + i % 26);
    }
    return bytes;
}

class RingWrap : public ::testing::TestWithParam<WrapCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(RingWrap, BlockCopiesMatchByteByByteStoring) {
    const WrapCase c = GetParam();
    RingHarness ring(c.capacity);
    ByteModel model(c.capacity);
    const std::string before = Pattern(c.offset, 'a');
    const std::string unread = Pattern(c.unread, 'A');
    const std::string chunk = Pattern(c.chunk, 'a' + 3);
    // The first pass is stored and taken again, which moves the positions to offset while the ring
    // stays empty; the second pass is left unread. Ring and model get the same bytes, so they
    // start the real chunk in the same state.
    for (const std::string* bytes : {&before, &unread}) {
        ring.Store(*bytes);
        for (char byte : *bytes) {
            model.Store(byte);
        }
        if (bytes == &before) {
            ASSERT_EQ(ring.Take(c.offset), model.Take(c.offset));
        }
    }
    // Filling the ring beforehand, as OntoAFullRing does with 8 unread bytes, already counts an
    // overload in the model. Resetting here and attaching the target only afterwards limits the
    // comparison to the chunk.
    model.overloads = 0;
    model.lost = 0;
    ring.ResetRingBytesLost();
    RecordingTarget target;
    ring.SetHWND(&target);
    ring.Store(chunk);
    for (char byte : chunk) {
        model.Store(byte);
    }
    EXPECT_EQ(target.Count(WM_COMM_BUFFER_OVERLOAD), model.overloads);
    EXPECT_EQ(ring.GetRingBytesLost(), model.lost);
    // Equal positions with data must give the full capacity and not 0, so 1 is taken off before
    // the modulo and added after it. With capacity 8, head 5 and tail 5 give 7 + 1 = 8; head 5 and
    // tail 0 give 2 + 1 = 3.
    const unsigned long held =
        !model.hasData ? 0 : (model.tail + c.capacity - model.head - 1) % c.capacity + 1;
    EXPECT_EQ(ring.BytesInReceiveBuffer(), held);
    std::string got;
    std::string expected;
    // The model decides when to stop and four laps are the upper limit, so a ring that returns too
    // little fails the comparison instead of looping. ReadsSplitAcrossTheEnd takes 3, 3 and 1 of
    // its 7 bytes.
    for (int lap = 0; lap < 4 && expected.size() < held; ++lap) {
        got += ring.Take(c.takeMax);
        expected += model.Take(c.takeMax);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ring.IsReceiveBufferEmpty(), model.hasData ? 0 : 1);
}

// LongerThanTheRing shows the counting: one byte is unread, so the chunk's 7th and 15th bytes fill
// the ring, its 8th and 16th each drop 8, and the last 5 of 20 remain.
INSTANTIATE_TEST_SUITE_P(Cases, RingWrap,
                         ::testing::Values(WrapCase{"FitsBeforeTheEnd", 8, 1, 2, 3, 8},
                                           WrapCase{"SplitsAtTheEnd", 8, 5, 0, 6, 8},
                                           WrapCase{"EndsExactlyAtTheEnd", 8, 5, 0, 3, 8},
                                           WrapCase{"FillsTheRingExactly", 8, 5, 2, 6, 8},
                                           WrapCase{"OverrunsByOneByte", 8, 5, 2, 7, 8},
                                           WrapCase{"LongerThanTheRing", 8, 3, 1, 20, 8},
                                           WrapCase{"ExactlyTwoLaps", 8, 3, 0, 16, 8},
                                           WrapCase{"OntoAFullRing", 8, 6, 8, 5, 8},
                                           WrapCase{"ReadsSplitAcrossTheEnd", 8, 6, 0, 7, 3},
                                           WrapCase{"SingleSlot", 1, 0, 0, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The storage is one byte larger than the capacity, hence 9 for 8. An unchanged size and readable
// old bytes show that the refusal comes before anything is released.
TEST_F(Ring, ZeroSizeIsRefusedAndChangesNothing) {
    RingHarness ring(8);
    ring.Store("AB");
    EXPECT_EQ(ring.SetBufferSize(0), CERR_BUFFER_SIZE);
    EXPECT_EQ(ring.StorageSize(), 9u);
    EXPECT_EQ(ring.Take(10), "AB");
}

// Sixteen bytes must fit after the resize, which proves that the old count and positions are gone
// along with ABC.
TEST_F(Ring, NewSizeDiscardsUnreadBytes) {
    RingHarness ring(8);
    ring.Store("ABC");
    EXPECT_EQ(ring.SetBufferSize(16), CERR_NONE);
    EXPECT_EQ(ring.StorageSize(), 17u);
    EXPECT_EQ(ring.IsReceiveBufferEmpty(), 1);
    EXPECT_EQ(ring.Peek(), "");
    ring.Store("0123456789ABCDEF");
    EXPECT_EQ(ring.BytesInReceiveBuffer(), 16u);
}

class RingStorage : public ::testing::TestWithParam<unsigned long> {
protected:
    void SetUp() override { fake::Reset(); }
};

// Sizes whose storage cannot be had: the size + 1 overflows, the block cannot be addressed,
// or the allocator refuses it.
TEST_P(RingStorage, UnobtainableSizeLeavesNoStorageAndAnnouncesChunks) {
    RingHarness ring(8);
    RecordingTarget target;
    ring.SetHWND(&target);
    ring.Store("AB");
    // The arrival of "AB" was announced as well; without clearing, the total below would be 12 and
    // not 10.
    target.Clear();
    EXPECT_EQ(ring.SetBufferSize(GetParam()), CERR_NO_BUFFER);
    EXPECT_FALSE(ring.HasStorage());
    ring.Store("0123456789");
    EXPECT_EQ(target.Total(WM_COMM_RXCHAR), 10u);
    EXPECT_EQ(ring.BytesInReceiveBuffer(), 0u);
    EXPECT_EQ(ring.IsReceiveBufferEmpty(), 1);
    EXPECT_EQ(ring.Peek(), "");
    EXPECT_EQ(ring.Take(10), "");
    // The ring works again once it has storage.
    EXPECT_EQ(ring.SetBufferSize(4), CERR_NONE);
    ring.Store("XY");
    EXPECT_EQ(ring.Take(10), "XY");
}

// ULONG_MAX + 1 wraps to 0, which would look like a tiny request. The shift by 50 needs an
// unsigned long of 64 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, RingStorage,
                         ::testing::Values(ULONG_MAX, ULONG_MAX - 1,
                                           static_cast<unsigned long>(PTRDIFF_MAX), 1UL << 50),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// A writer that never lets the ring overflow and a reader taking what comes: every byte
// arrives once and in order, across many laps.
TEST_F(Ring, ConcurrentWriterAndReaderKeepOrder) {
    fake::S().instantSleep = true;
    constexpr unsigned long kCapacity = 64;
    constexpr std::uint32_t kValues = 30000;  // a multiple of the three values per chunk
    RingHarness ring(kCapacity);
    ring.SetAsyncTimeOut(1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        unsigned char chunk[12];
        for (std::uint32_t value = 0; value < kValues && !stop; value += 3) {
            for (int i = 0; i < 12; ++i) {
                // Each value is spread over four bytes, lowest first: i = 5 gives value + 1
                // shifted right by 8, its second byte.
                chunk[i] = static_cast<unsigned char>((value + i / 4) >> (8 * (i % 4)));
            }
            // Only this thread adds bytes, so the count can only fall between the check and the
            // store. At most 52 bytes plus a chunk of 12 make 64, which may fill the ring but
            // never overrun it.
            while (ring.BytesInReceiveBuffer() > kCapacity - sizeof chunk && !stop) {
                std::this_thread::yield();
            }
            ring.Enqueue(chunk, sizeof chunk);
        }
    });
    std::string received;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.size() < kValues * 4 && std::chrono::steady_clock::now() < giveUp) {
        // 37 is not a multiple of 4, so reads cut through values and the order has to hold across
        // their borders.
        received += ring.Take(37);
    }
    // The flag must be set before the join: if the reader gave up, the writer may be spinning on a
    // full ring that nobody empties any more.
    stop = true;
    writer.join();
    ASSERT_EQ(received.size(), kValues * 4);
    EXPECT_EQ(fake::Count("PostMessageA"), 0);
    for (std::uint32_t i = 0; i < kValues; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(received.data()) + 4 * i;
        const std::uint32_t value =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        ASSERT_EQ(value, i);
    }
}

// Null pointers handed to the public operations are refused and leave the ring as it was.
TEST_F(Ring, NullPointersAreRefusedWithoutTouchingTheRing) {
    RingHarness ring(8);
    RecordingTarget target;
    ring.SetHWND(&target);
    ring.Store("AB");
    target.Clear();
    ring.Enqueue(nullptr, 5);
    EXPECT_TRUE(target.Messages().empty());
    EXPECT_EQ(ring.BytesInReceiveBuffer(), 2u);
    // The peek that follows must still give A, so a refused call may not move the peek position.
    EXPECT_EQ(ring.PeekChar(nullptr), CERR_NO_BUFFER);
    EXPECT_EQ(ring.Peek(), "A");
    EXPECT_EQ(ring.Take(10), "AB");
}

// Callers resize, flush and peek while a writer keeps storing: every change happens whole under
// the lock, so the ring never reports more than its capacity and works normally afterwards.
TEST_F(Ring, ResizingAndFlushingWhileAWriterStoresKeepTheRingWhole) {
    RingHarness ring(64);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string chunk(50, 'w');
        while (!stop) {
            ring.Store(chunk);
        }
    });
    const unsigned long sizes[] = {16, 200, 1, 4096, 64};
    for (int round = 0; round < 200; ++round) {
        const unsigned long size = sizes[round % 5];
        ASSERT_EQ(ring.SetBufferSize(size), CERR_NONE);
        EXPECT_LE(ring.BytesInReceiveBuffer(), size);
        // The writer stores nothing but 'w', so any other character would come from storage that
        // was never filled or is no longer in use.
        EXPECT_EQ(ring.Take(size).find_first_not_of('w'), std::string::npos);
        std::string peeked = ring.Peek();
        EXPECT_TRUE(peeked.empty() || peeked == "w");
        ring.FlushReceiveBuffer();
    }
    stop = true;
    writer.join();
    // Exact counts can be checked only once the writer has ended; the new size also throws away
    // whatever it stored last.
    ASSERT_EQ(ring.SetBufferSize(8), CERR_NONE);
    ring.Store("XY");
    EXPECT_EQ(ring.BytesInReceiveBuffer(), 2u);
    EXPECT_EQ(ring.Take(10), "XY");
}

}  // namespace

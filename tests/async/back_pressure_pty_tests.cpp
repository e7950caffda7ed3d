// Lossless receive on a pseudo-terminal: with back-pressure on, a reader slower than the line
// loses nothing and the sender is held back instead; without it, the ring overruns by its rules;
// and a close while the reader waits for room returns.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "comms.h"
#include "pty_port.h"
#include "recording_target.h"
#include "stoppable_write.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kComNumber = 13;
constexpr unsigned long kRing = 4096;

// Byte p of the stream holds its lap of the ring (p / 4096) plus its place in the lap. An
// overrun loses whole laps' worth of bytes, so a received byte keeps its place in the lap, and
// its value gives the lap it came from.
std::vector<unsigned char> Stream(std::size_t bytes) {
    std::vector<unsigned char> stream(bytes);
    for (std::size_t p = 0; p < bytes; ++p) {
        stream[p] = static_cast<unsigned char>(p / kRing + p % kRing);
    }
    return stream;
}

// Where in the stream received byte r came from, if the bytes lost before it are whole laps
// (at most 256 laps).
std::size_t StreamPlace(const std::vector<unsigned char>& received, std::size_t r) {
    const std::size_t place = r % kRing;
    const auto lap = static_cast<unsigned char>(received[r] - place);
    return lap * kRing + place;
}

// Writes to the master until everything went or stop is set: a reader that is held back must
// not keep the test in a blocking write.
void WriteUntil(int master, const std::vector<unsigned char>& bytes, const std::atomic<bool>& stop,
                std::atomic<bool>& finished) {
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    finished = WriteUntilStopped(master, bytes, stop) == bytes.size();
}

class LosslessPort : public ::testing::Test {
protected:
    static constexpr unsigned long kSmallRing = 64;

    void Open() {
        port.CurrPort(kComNumber - 1);
        port.SetHWND(&target);
        ASSERT_EQ(port.Initialize(), CERR_NONE);
        // Probes until the reader is past its start delay, then an empty ring.
        const auto giveUp = SteadyClock::now() + 20s;
        while (target.Count(WM_COMM_RXCHAR) == 0 && SteadyClock::now() < giveUp) {
            pty->Write({'P'});
            target.WaitFor([](const auto& messages) { return !messages.empty(); }, 20ms);
        }
        ASSERT_GT(target.Count(WM_COMM_RXCHAR), 0u) << "the reader never started";
        port.SetAsyncTimeOut(50);
        unsigned char scratch[64];
        unsigned long count = 0;
        do {
            ASSERT_EQ(port.Read(scratch, sizeof scratch, count), CERR_NONE);
        } while (count > 0);
        target.Clear();
        port.ResetRingBytesLost();
    }

    // Lossless, with a small ring that a sender of far more has filled up.
    void FillSmallRing() {
        port.SetReceiveBackPressure(1);
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(port.SetBufferSize(kSmallRing), CERR_NONE);
        stream = Stream(64 * 1024);
        sender = std::thread([&] { WriteUntil(pty->master(), stream, stop, sent); });
        const auto giveUp = SteadyClock::now() + 20s;
        while (port.BytesInReceiveBuffer() < kSmallRing && SteadyClock::now() < giveUp) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(port.BytesInReceiveBuffer(), kSmallRing);
    }

    void TearDown() override {
        stop = true;
        if (sender.joinable()) {
            sender.join();
        }
    }

    PortsDir dir;
    std::unique_ptr<PtyPort> pty = std::make_unique<PtyPort>(dir, kComNumber);
    RecordingTarget target;
    CComms port{1};
    // Outlives the sender, which TearDown stops.
    std::vector<unsigned char> stream;
    std::atomic<bool> stop{false};
    std::atomic<bool> sent{false};
    std::thread sender;
};

class SlowReader : public LosslessPort, public ::testing::WithParamInterface<bool> {};

// A megabyte at the line's full speed into a 4 KiB ring, read 300 bytes at a time with a pause
// after each read: far slower than the line.
TEST_P(SlowReader, OfAMegabyte) {
    const bool lossless = GetParam();
    EXPECT_EQ(port.GetReceiveBackPressure(), 0);
    EXPECT_EQ(port.SetReceiveBackPressure(lossless ? 1 : 0), CERR_NONE);
    EXPECT_EQ(port.GetReceiveBackPressure(), lossless ? 1 : 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(port.BytesInReceiveBuffer(), 0u);

    stream = Stream(1 << 20);
    sender = std::thread([&] { WriteUntil(pty->master(), stream, stop, sent); });
    std::vector<unsigned char> received;
    unsigned char buffer[300];
    const auto giveUp = SteadyClock::now() + 120s;
    int quiet = 0;  // empty reads in a row once everything was sent
    while (received.size() < stream.size() && quiet < 3 && SteadyClock::now() < giveUp) {
        unsigned long count = 0;
        ASSERT_EQ(port.Read(buffer, sizeof buffer, count), CERR_NONE);
        received.insert(received.end(), buffer, buffer + count);
        quiet = count == 0 && sent.load() ? quiet + 1 : 0;
        std::this_thread::sleep_for(200us);
    }
    stop = true;
    sender.join();

    if (lossless) {
        ASSERT_EQ(received.size(), stream.size());
        EXPECT_TRUE(received == stream) << "a byte out of place";
        EXPECT_EQ(port.GetRingBytesLost(), 0u);
        EXPECT_EQ(target.Count(WM_COMM_BUFFER_OVERLOAD), 0u);
        EXPECT_EQ(target.Total(WM_COMM_RXCHAR), stream.size());
    } else {
        // Every overrun throws away a whole ring of unread bytes; what is left is the stream
        // with those stretches cut out, in order, up to its last byte.
        const unsigned long lost = port.GetRingBytesLost();
        EXPECT_GT(lost, 0u);
        EXPECT_EQ(lost % kRing, 0u);
        ASSERT_EQ(received.size() + lost, stream.size());
        EXPECT_GE(target.Count(WM_COMM_BUFFER_OVERLOAD), lost / kRing);
        for (std::size_t r = 1; r < received.size(); ++r) {
            ASSERT_GT(StreamPlace(received, r), StreamPlace(received, r - 1)) << "byte " << r;
        }
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(StreamPlace(received, received.size() - 1), stream.size() - 1);
    }
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

INSTANTIATE_TEST_SUITE_P(BackPressure, SlowReader, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Lossless" : "ByDefault"; });

// Nobody reads: the reader fills a small ring and waits for room; the close still ends it.
TEST_F(LosslessPort, CloseWhileTheReaderWaitsForRoom) {
    ASSERT_NO_FATAL_FAILURE(FillSmallRing());
    // Time for the reader to come round to its wait; it must stay full meanwhile.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(port.BytesInReceiveBuffer(), kSmallRing);
    unsigned char ahead = 0;
    EXPECT_EQ(port.PeekChar(&ahead), CERR_NONE);
    EXPECT_EQ(ahead, stream[0]);
    EXPECT_EQ(port.GetRingBytesLost(), 0u);
    EXPECT_EQ(target.Count(WM_COMM_BUFFER_OVERLOAD), 0u);

    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(port.GetReceiveBackPressure(), 1) << "a setting that the close keeps";
}

// Turned off while the reader waits for room, the reader goes on by the overrun rules.
TEST_F(LosslessPort, TurnedOffWhileTheReaderWaitsForRoom) {
    ASSERT_NO_FATAL_FAILURE(FillSmallRing());
    EXPECT_EQ(port.GetRingBytesLost(), 0u);

    EXPECT_EQ(port.SetReceiveBackPressure(0), CERR_NONE);
    const auto giveUp = SteadyClock::now() + 20s;
    while (!sent.load() && SteadyClock::now() < giveUp) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(sent.load()) << "the sender stayed held back";
    while (port.GetRingBytesLost() == 0 && SteadyClock::now() < giveUp) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(port.GetRingBytesLost(), 0u);
    EXPECT_EQ(port.GetRingBytesLost() % kSmallRing, 0u);
    EXPECT_GT(target.Count(WM_COMM_BUFFER_OVERLOAD), 0u);
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

}  // namespace

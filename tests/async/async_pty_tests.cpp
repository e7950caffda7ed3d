// Asynchronous mode on real pseudo-terminals: the reader thread, the ring it fills, the
// notifications, overlapped writes, and closing in awkward moments.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "counting_port.h"
#include "pty_port.h"
#include "recording_target.h"
#include "virtual_path_cases.h"

namespace {

using namespace std::chrono_literals;

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A pattern that shows any byte out of place or lost.
std::vector<unsigned char> Pattern(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(i ^ (i >> 8) ^ (i >> 16));
    }
    return bytes;
}

// Everything the ring holds, waiting up to 50 ms for the first byte.
std::string TakeAll(CComms& port) {
    std::string out;
    unsigned char buffer[4096];
    for (;;) {
        unsigned long count = 0;
        EXPECT_EQ(port.Read(buffer, sizeof buffer, count), CERR_NONE);
        if (count == 0) {
            return out;
        }
        out.append(reinterpret_cast<char*>(buffer), count);
    }
}

// Once the reader is past its start delay, bytes from the other side reach the ring. Until
// then a probe byte is sent every 20 ms; returns what the ring got by the first notification.
std::string WaitUntilReading(CComms& port, PtyPort& pty, RecordingTarget& target) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (target.Count(WM_COMM_RXCHAR) == 0 && std::chrono::steady_clock::now() < giveUp) {
        pty.Write({'P'});
        target.WaitFor([](const auto& messages) { return !messages.empty(); }, 20ms);
    }
    port.SetAsyncTimeOut(50);
    std::string got = TakeAll(port);
    port.SetAsyncTimeOut(0);
    target.Clear();
    return got;
}

// One asynchronous port shared by the suite: every open costs the reader's start delay.
class AsyncPort : public ::testing::Test {
protected:
    static constexpr int kComNumber = 11;

    static void SetUpTestSuite() {
        s_dir = new PortsDir;
        s_pty = new PtyPort(*s_dir, kComNumber);
        s_target = new RecordingTarget;
        s_port = new CountingPort(1);
        s_port->CurrPort(kComNumber - 1);
        s_port->SetHWND(s_target);
        s_openResult = s_port->Initialize();
        if (s_openResult == CERR_NONE) {
            // Arrives during the start delay, so the reader must discard it.
            s_pty->Write(Bytes(std::string(100, 'J')));
            s_firstDelivered = WaitUntilReading(*s_port, *s_pty, *s_target);
        }
    }

    static void TearDownTestSuite() {
        delete s_port;
        delete s_target;
        delete s_pty;
        delete s_dir;
    }

    void SetUp() override {
        ASSERT_EQ(s_openResult, CERR_NONE);
        ASSERT_EQ(s_port->IsSecondThreadAlive(), 1);
        port().SetAsyncTimeOut(0);
        port().FlushReceiveBuffer();
        target().Clear();
        port().calls = VirtualCalls{};
        pty().Drain(0);
    }

    static CountingPort& port() { return *s_port; }
    static PtyPort& pty() { return *s_pty; }
    static RecordingTarget& target() { return *s_target; }

    static inline PortsDir* s_dir = nullptr;
    static inline PtyPort* s_pty = nullptr;
    static inline RecordingTarget* s_target = nullptr;
    static inline CountingPort* s_port = nullptr;
    static inline int s_openResult = -1;
    static inline std::string s_firstDelivered;
};

TEST_F(AsyncPort, BytesFromTheStartDelayAreDiscarded) {
    EXPECT_FALSE(s_firstDelivered.empty());
    EXPECT_EQ(s_firstDelivered.find('J'), std::string::npos);
    EXPECT_EQ(s_firstDelivered.find_first_not_of('P'), std::string::npos);
}

TEST_F(AsyncPort, ChunkReachesTheRingWithOneNotification) {
    pty().Write(Bytes("0123456789"));
    ASSERT_TRUE(target().WaitForTotal(WM_COMM_RXCHAR, 10));
    const std::vector<Message> messages = target().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, WM_COMM_RXCHAR);
    EXPECT_EQ(messages[0].wParam, 10u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(port().BytesInReceiveBuffer(), 10u);
    unsigned char peeked = 0;
    EXPECT_EQ(port().PeekChar(&peeked), CERR_NONE);
    EXPECT_EQ(peeked, '0');
    EXPECT_EQ(TakeAll(port()), "0123456789");
}

TEST_F(AsyncPort, SuccessiveChunksArriveInOrder) {
    std::string sent;
    for (int i = 0; i < 40; ++i) {
        const std::string chunk(1 + i * 37 % 200, static_cast<char>('a' + i % 26));
        pty().Write(Bytes(chunk));
        sent += chunk;
    }
    ASSERT_TRUE(target().WaitForTotal(WM_COMM_RXCHAR, sent.size()));
    for (const Message& message : target().Messages(WM_COMM_RXCHAR)) {
        EXPECT_GT(message.wParam, 0u);
        EXPECT_LE(message.wParam, 4096u);
    }
    EXPECT_EQ(target().Count(WM_COMM_BUFFER_OVERLOAD), 0u);
    EXPECT_EQ(TakeAll(port()), sent);
}

// The other side sends a megabyte as fast as the line takes it while a consumer drains the
// ring; the ring is large enough that only a lost or reordered byte can spoil the result.
TEST_F(AsyncPort, MegabyteAtFullSpeedArrivesCompleteAndInOrder) {
    const std::vector<unsigned char> sent = Pattern(1 << 20);
    ASSERT_EQ(port().SetBufferSize(sent.size() + 4096), CERR_NONE);
    port().SetAsyncTimeOut(10);
    std::thread sender([&] { pty().Write(sent); });
    std::vector<unsigned char> received;
    received.reserve(sent.size());
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    unsigned char buffer[3000];
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < giveUp) {
        unsigned long count = 0;
        ASSERT_EQ(port().Read(buffer, sizeof buffer, count), CERR_NONE);
        received.insert(received.end(), buffer, buffer + count);
    }
    sender.join();
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(target().Count(WM_COMM_BUFFER_OVERLOAD), 0u);
    EXPECT_EQ(target().Total(WM_COMM_RXCHAR), sent.size());
    EXPECT_EQ(port().SetBufferSize(4096), CERR_NONE);
}

TEST_F(AsyncPort, StringsFromTheRing) {
    pty().Write(Bytes("AB\rxy\nABCDEF\n"));
    ASSERT_TRUE(target().WaitForTotal(WM_COMM_RXCHAR, 13));
    unsigned char text[16];
    unsigned long count = 0;
    EXPECT_EQ(port().GetStringCR(text, count), CERR_NONE);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(port().GetNumRead(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 3), "AB\r");
    EXPECT_EQ(port().GetString(text), CERR_NONE);
    EXPECT_EQ(port().GetNumRead(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 3), "xy\n");
    EXPECT_EQ(port().GetBoundedString(text, 4, count), CERR_BUFFER_SIZE);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(port().GetBoundedStringLF(text, 4, count), CERR_NONE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), count), "EF\n");
}

TEST_F(AsyncPort, EmptyRingGivesNoByteAndEndsStrings) {
    unsigned char byte = 0x5A;
    EXPECT_EQ(port().GetByte(&byte), CERR_NONE);
    EXPECT_EQ(port().GetNumRead(), 0u);
    EXPECT_EQ(byte, 0x5A);
    unsigned char text[8];
    unsigned long count = 9;
    EXPECT_EQ(port().GetStringCR(text, count), CERR_READ_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port().GetBoundedString(text, sizeof text, count), CERR_READ_NONE);
    EXPECT_EQ(count, 0u);
    unsigned char packet[4];
    EXPECT_EQ(port().GetPacket(packet, 4), CERR_NONE);
    EXPECT_EQ(port().GetNumRead(), 0u);
}

TEST_F(AsyncPort, LineOperationsWhileTheReaderWaits) {
    // A pseudo-terminal has no modem lines; the calls fail cleanly beside the waiting reader.
    EXPECT_EQ(port().SetRTS(), CERR_SET_RTS);
    EXPECT_EQ(port().GetModemStatus(), CERR_MODEM_STATUS);
    EXPECT_EQ(port().GetErrors(), CERR_NONE);
    EXPECT_EQ(port().PurgeRcvBuffer(), CERR_NONE);
    pty().Write(Bytes("still"));
    ASSERT_TRUE(target().WaitForTotal(WM_COMM_RXCHAR, 5));
    EXPECT_EQ(TakeAll(port()), "still");
}

// The same cases as in synchronous mode, in one test so that they share the open port.
TEST_F(AsyncPort, WritesReachTheOverriddenOperations) {
    for (const PathCase& c : VirtualPathCases()) {
        SCOPED_TRACE(c.name);
        port().calls = VirtualCalls{};
        EXPECT_EQ(c.run(port()), CERR_NONE);
        VirtualCalls expected = c.expected;
        expected.writeAsync = expected.write;
        EXPECT_EQ(port().calls, expected);
        EXPECT_EQ(port().GetNumWritten(), c.sent.size());
        EXPECT_EQ(Text(pty().Read(c.sent.size())), c.sent);
    }
}

// Cases that need a port of their own.
class AsyncPortAlone : public ::testing::Test {
protected:
    static constexpr int kComNumber = 12;

    PortsDir dir;
    std::unique_ptr<PtyPort> pty = std::make_unique<PtyPort>(dir, kComNumber);
    RecordingTarget target;
};

TEST_F(AsyncPortAlone, CloseDuringStartDelayReturnsOnceTheReaderEnded) {
    CComms port(1);
    port.CurrPort(kComNumber - 1);
    port.SetHWND(&target);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 1);
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    EXPECT_EQ(port.IsInitialized(), 0);
    // The device was let go: another object can have it now.
    CComms other;
    other.CurrPort(kComNumber - 1);
    EXPECT_EQ(other.Initialize(), CERR_NONE);
    EXPECT_TRUE(target.Messages().empty());
}

// The other side goes away in the middle of a stream: nothing crashes or hangs, writes report
// failure and the close still returns. What reached the ring before is delivered whole. Of what
// was still in flight the kernel may drop parts when it hangs the pty up (it does so without this
// library too), so those bytes need only come in order, as a subsequence of what was sent.
TEST_F(AsyncPortAlone, OtherSideClosingMidStreamEndsNothingBadly) {
    CComms port(1);
    port.CurrPort(kComNumber - 1);
    port.SetHWND(&target);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    WaitUntilReading(port, *pty, target);
    ASSERT_EQ(port.SetBufferSize(1 << 20), CERR_NONE);

    constexpr std::size_t kSettled = 60000;
    constexpr std::size_t kInFlight = 40000;
    const std::vector<unsigned char> sent = Pattern(kSettled + kInFlight);
    pty->Write(std::vector<unsigned char>(sent.begin(), sent.begin() + kSettled));
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (port.BytesInReceiveBuffer() < kSettled && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(port.BytesInReceiveBuffer(), kSettled);
    pty->Write(std::vector<unsigned char>(sent.begin() + kSettled, sent.end()));
    pty->Close();

    port.SetAsyncTimeOut(200);
    const std::string received = TakeAll(port);
    ASSERT_GE(received.size(), kSettled);
    EXPECT_LE(received.size(), sent.size());
    EXPECT_EQ(received.substr(0, kSettled), std::string(sent.begin(), sent.begin() + kSettled));
    std::size_t at = kSettled;
    for (std::size_t i = kSettled; i < received.size(); ++i) {
        while (at < sent.size() && sent[at] != static_cast<unsigned char>(received[i])) {
            ++at;
        }
        ASSERT_LT(at, sent.size()) << "byte " << i << " was never sent at that point";
        ++at;
    }

    const unsigned char byte = 'x';
    const int written = port.Write(&byte, 1UL);
    EXPECT_TRUE(written == CERR_WRITE || (written == CERR_NONE && port.GetNumWritten() == 0))
        << written;
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
    EXPECT_EQ(port.IsSecondThreadAlive(), 0);
}

}  // namespace

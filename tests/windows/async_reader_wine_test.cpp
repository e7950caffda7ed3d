// The asynchronous reader over the Win32 serial API, with its notifications posted to a real
// (hidden) window. The Linux side of scripts/test-windows holds the other end of the port and
// follows this exchange:
//   1. Linux sends 0x00 bytes until it reads 'R'; this side sends 'R' at its first notification,
//      which proves that the reader has passed its start-up purge.
//   2. Linux sends 0xFF and waits for 'G'; this side drops everything up to the 0xFF, then sends
//      'G'. From here on the line carries only the chunks.
//   3. For each chunk of kChunkSizes, Linux sends it in one write and waits for its echo; this
//      side checks the notification and the bytes, then writes back what it received.
//   4. Linux sends 'E' once every echo matched ('X' otherwise). Only then does this side close
//      the port, since closing purges the output queue, and on a pty that drops bytes in flight.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "comms.h"
#include "message_window.h"
#include "test_ports.h"

namespace {

constexpr std::array<unsigned long, 5> kChunkSizes = {1, 10, 100, 255, 1000};
// Only a hang guard: each wait normally ends within milliseconds of the bytes being sent.
constexpr DWORD kWaitLimitMs = 60000;

std::vector<unsigned char> ChunkBytes(unsigned long index) {
    std::vector<unsigned char> bytes(kChunkSizes[index]);
    for (unsigned long j = 0; j < bytes.size(); ++j) {
        bytes[j] = static_cast<unsigned char>((index * 31 + j * 7) & 0xFF);
    }
    return bytes;
}

// Windows fails a wait for line events that starts while the event mask is 0, so Deinstall's
// single SetCommMask(0) always ends the reader. Wine instead holds such a wait until the mask
// changes again, so a reader that re-enters its wait just after Deinstall cleared the mask would
// never end. Before Deinstall, this stops the reader the way Deinstall does, repeating the wake-up
// until the reader has gone.
class WineSafeComms : public CComms {
public:
    using CComms::CComms;

    void StopReader() {
        m_threadRun = 0;
        while (m_thread.load() != 0) {
            SetCommMask(m_hComm, 0);
            Sleep(10);
        }
    }
};

class AsyncReaderOverWin32 : public ::testing::Test {
protected:
    // A test that stopped half-way leaves the port open; its destructor must not hang either.
    void TearDown() override { m_comms.StopReader(); }

    // Takes the bytes announced by the next notification out of the ring.
    std::vector<unsigned char> NextChunk() {
        const std::optional<MSG> message = m_window.Next(WM_COMM_RXCHAR, kWaitLimitMs);
        if (!message) {
            ADD_FAILURE() << "no WM_COMM_RXCHAR within " << kWaitLimitMs << " ms";
            return {};
        }
        std::vector<unsigned char> bytes(message->wParam);
        EXPECT_EQ(m_comms.Read(bytes.data(), bytes.size()), CERR_NONE);
        EXPECT_EQ(m_comms.GetNumRead(), bytes.size()) << "the ring holds what was announced";
        bytes.resize(m_comms.GetNumRead());
        return bytes;
    }

    void Send(unsigned char byte) { Send(std::vector<unsigned char>{byte}); }

    void Send(const std::vector<unsigned char>& bytes) {
        EXPECT_EQ(m_comms.Write(bytes.data(), bytes.size()), CERR_NONE);
        EXPECT_EQ(m_comms.GetNumWritten(), bytes.size());
    }

    MessageWindow m_window;
    WineSafeComms m_comms{1};
};

TEST_F(AsyncReaderOverWin32, DeliversEachChunkInOrderWithOneNotification) {
    const int port = PortFromEnvironment("COMMS_TEST_ASYNC_PORT");
    ASSERT_NE(port, 0) << "COMMS_TEST_ASYNC_PORT must name the COM number to read";
    ASSERT_NE(m_window.Handle(), nullptr);

    m_comms.SetHWND(m_window.Handle());
    comm_settings settings{port - 1, 115200, 8, 0, 0};
    ASSERT_EQ(m_comms.SetCommPort(&settings), CERR_NONE);
    ASSERT_TRUE(m_comms.IsInitialized());

    // 1 and 2: synchronise with the Linux side.
    ASSERT_FALSE(NextChunk().empty());
    Send('R');
    for (;;) {
        const std::vector<unsigned char> bytes = NextChunk();
        ASSERT_FALSE(bytes.empty());
        if (bytes.back() == 0xFF) {
            break;
        }
    }
    ASSERT_EQ(m_window.Discard(WM_COMM_RXCHAR), 0) << "a notification without bytes";
    Send('G');

    // 3: the chunks. The event-loop handle is signalled while the ring holds bytes, and only
    // then: each chunk is echoed before the next is sent, so reading it empties the ring.
    const auto ready = reinterpret_cast<HANDLE>(m_comms.GetWaitHandle());
    ASSERT_NE(reinterpret_cast<std::intptr_t>(ready), -1);
    for (unsigned long i = 0; i < kChunkSizes.size(); ++i) {
        const std::vector<unsigned char> expected = ChunkBytes(i);
        std::vector<unsigned char> received;
        int notifications = 0;
        while (received.size() < expected.size() && !HasFatalFailure()) {
            EXPECT_EQ(WaitForSingleObject(ready, kWaitLimitMs), WAIT_OBJECT_0) << "chunk " << i;
            const std::vector<unsigned char> part = NextChunk();
            ASSERT_FALSE(part.empty()) << "chunk " << i;
            received.insert(received.end(), part.begin(), part.end());
            ++notifications;
        }
        EXPECT_EQ(WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "chunk " << i;
        EXPECT_EQ(notifications, 1) << "chunk " << i << " of " << expected.size() << " bytes";
        EXPECT_EQ(received, expected) << "chunk " << i;
        Send(received);
    }
    EXPECT_EQ(NextChunk(), std::vector<unsigned char>{'E'}) << "the Linux side's verdict";

    m_comms.StopReader();
    EXPECT_EQ(m_comms.Deinstall(), CERR_NONE);
    EXPECT_EQ(m_comms.IsSecondThreadAlive(), 0);
    EXPECT_EQ(m_comms.IsInitialized(), 0);
}

}  // namespace

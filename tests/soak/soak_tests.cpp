// Both directions at once over a pty for a set time: a seeded byte stream each way, compared
// byte for byte and by CRC-32 at the end, with nothing lost to the receive ring.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comms.h"
#include "pty_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kSync = 0x00;
constexpr unsigned char kStart = 0xFF;
constexpr std::uint64_t kInFlight = 256 * 1024;

std::chrono::seconds SoakLength() {
    const char* text = std::getenv("COMMS_SOAK_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 3);
}

// A reproducible stream of bytes; both ends of a direction run one with the same seed.
class Stream {
public:
    explicit Stream(std::uint32_t seed) : m_state(seed) {}
    unsigned char Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<unsigned char>(m_state >> 24);
    }

private:
    std::uint32_t m_state;
};

// A running CRC-32 (the common reflected polynomial), so pieces of any size add up alike.
std::uint32_t Crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc;
}

// Counts and checksums what one end sent or received; the first difference is kept.
struct Tally {
    std::atomic<std::uint64_t> bytes{0};
    std::uint32_t crc = 0xFFFFFFFFu;
    std::int64_t firstDifference = -1;
};

// Writes everything to a (blocking) descriptor; false once the other end is gone.
bool WriteAll(int fd, const unsigned char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

TEST(Soak, BothDirectionsArriveWholeAndInOrder) {
    PortsDir dir;
    PtyPort pty(dir, 140);
    CComms port(1);
    char mode[] = "COM140: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(port.SetCommPort(mode), CERR_NONE);
    ASSERT_EQ(port.SetBufferSize(1 << 20), CERR_NONE);  // the reading side below keeps up
    port.SetAsyncTimeOut(20);

    // The reader drops what arrives in its first second; sync bytes until one gets through.
    std::vector<unsigned char> buffer(65536);
    unsigned long got = 0;
    const Clock::time_point syncUntil = Clock::now() + std::chrono::seconds(30);
    while (got == 0 && Clock::now() < syncUntil) {
        ASSERT_TRUE(WriteAll(pty.master(), &kSync, 1));
        ASSERT_EQ(port.Read(buffer.data(), buffer.size(), got), CERR_NONE);
    }
    ASSERT_GT(got, 0u) << "the reader never started";
    ASSERT_TRUE(WriteAll(pty.master(), &kStart, 1));

    const Clock::time_point end = Clock::now() + SoakLength();
    Tally sentIn, receivedIn, sentOut, receivedOut;
    std::atomic<bool> sendingIn{true};

    // Into the port: the test writes the master side.
    std::thread feeder([&] {
        Stream stream(12345);
        std::vector<unsigned char> block(4093);  // odd, so blocks and chunks never line up
        while (Clock::now() < end) {
            // The ring never refuses a byte, so the sender must not run too far ahead of the
            // reading side; this bounds what is in flight well below the ring's capacity.
            if (sentIn.bytes - receivedIn.bytes > kInFlight) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (unsigned char& byte : block) {
                byte = stream.Next();
            }
            if (!WriteAll(pty.master(), block.data(), block.size())) {
                break;
            }
            sentIn.crc = Crc32Update(sentIn.crc, block.data(), block.size());
            sentIn.bytes += block.size();
        }
        sendingIn = false;
    });

    // Out of the port: the test reads the master side. The writer must not stop on full pty
    // buffers, so reading happens on a thread of its own.
    std::atomic<bool> sendingOut{true};
    std::thread drainer([&] {
        Stream stream(67890);
        std::vector<unsigned char> block(8192);
        bool quietAfterEnd = false;
        while (!quietAfterEnd) {
            pollfd fds{pty.master(), POLLIN, 0};
            if (poll(&fds, 1, 500) <= 0) {
                quietAfterEnd = !sendingOut;
                continue;
            }
            const ssize_t n = ::read(pty.master(), block.data(), block.size());
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (block[i] != stream.Next() && receivedOut.firstDifference < 0) {
                    receivedOut.firstDifference =
                        static_cast<std::int64_t>(receivedOut.bytes.load()) + i;
                }
            }
            receivedOut.crc = Crc32Update(receivedOut.crc, block.data(), n);
            receivedOut.bytes += static_cast<std::uint64_t>(n);
        }
    });

    std::thread writer([&] {
        Stream stream(67890);
        std::vector<unsigned char> block(3001);
        while (Clock::now() < end) {
            for (unsigned char& byte : block) {
                byte = stream.Next();
            }
            if (port.Write(block.data(), block.size()) != CERR_NONE ||
                port.GetNumWritten() != block.size()) {
                ADD_FAILURE() << "write cut short after " << sentOut.bytes.load() << " bytes";
                break;
            }
            sentOut.crc = Crc32Update(sentOut.crc, block.data(), block.size());
            sentOut.bytes += block.size();
        }
        sendingOut = false;
    });

    // This thread takes what came in, skipping the sync bytes before the start mark.
    Stream expected(12345);
    bool started = false;
    const Clock::time_point giveUp = end + std::chrono::seconds(20);
    while ((sendingIn || receivedIn.bytes < sentIn.bytes) && Clock::now() < giveUp) {
        ASSERT_EQ(port.Read(buffer.data(), buffer.size(), got), CERR_NONE);
        std::size_t from = 0;
        while (!started && from < got) {
            started = buffer[from++] == kStart;
        }
        for (std::size_t i = from; i < got; ++i) {
            if (buffer[i] != expected.Next() && receivedIn.firstDifference < 0) {
                receivedIn.firstDifference =
                    static_cast<std::int64_t>(receivedIn.bytes.load() + i - from);
            }
        }
        receivedIn.crc = Crc32Update(receivedIn.crc, buffer.data() + from, got - from);
        receivedIn.bytes += got - from;
    }
    feeder.join();
    writer.join();
    drainer.join();

    EXPECT_GT(sentIn.bytes.load(), 0u);
    EXPECT_EQ(receivedIn.bytes.load(), sentIn.bytes.load());
    EXPECT_EQ(receivedIn.firstDifference, -1);
    EXPECT_EQ(receivedIn.crc, sentIn.crc);
    EXPECT_EQ(port.GetRingBytesLost(), 0u);
    EXPECT_GT(sentOut.bytes.load(), 0u);
    EXPECT_EQ(receivedOut.bytes.load(), sentOut.bytes.load());
    EXPECT_EQ(receivedOut.firstDifference, -1);
    EXPECT_EQ(receivedOut.crc, sentOut.crc);
    std::printf("soak: %llu bytes in, %llu bytes out\n",
                static_cast<unsigned long long>(receivedIn.bytes.load()),
                static_cast<unsigned long long>(receivedOut.bytes.load()));
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

}  // namespace
